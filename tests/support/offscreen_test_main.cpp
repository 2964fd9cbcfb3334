// The program of every offscreen test folder: one GUI application for all tests, on Qt's
// offscreen platform. A modal run that no test answers fails the test and ends with Cancel
// instead of waiting for a user.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string_view>

#include "gui/application/application.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"

int main(int argc, char** argv) {
  // Options of the offscreen platform (a larger screen for scaled renderings:
  // "offscreen:configfile=screens.json") are kept.
  const char* platform = ::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || std::string_view(platform).substr(0, 9) != "offscreen") {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) {
    return RUN_ALL_TESTS();
  }
  pelorin::gui::Application app;
  pelorin::gui::SetUnansweredModalHandler([](pelorin::gui::Form& form) {
    ADD_FAILURE() << "A modal run that no test answers: \"" << form.Caption() << "\"";
    form.SetModalResult(pelorin::gui::kModalCancel);
  });
  const int result = RUN_ALL_TESTS();
  pelorin::gui::SetUnansweredModalHandler({});
  return result;
}
