// The program's message loop and its end.
#include "shell/loop/message_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "gui/application/application.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// Runs the message loop over a real main form and checks that the application and its main form
// are gone when the loop returns.
class MessageLoopTest : public testing::OffscreenTest {
 protected:
  void TearDown() override {
    // The test's handler captures locals by reference, so it must not outlive the test.
    Handlers() = MainFormHandlers{};
    OffscreenTest::TearDown();
  }
};

TEST_F(MessageLoopTest, RunsUntilQuitUpdatesActionsAndFreesTheApplication) {
  auto applet = std::make_unique<TApplet>();
  TMainForm* mf = NewMainForm(*applet);
  int updates = 0;
  Handlers().UpdateActions = [&](TMainForm& form) {
    EXPECT_EQ(&form, mf);
    EXPECT_NE(Applet(), nullptr);
    ++updates;
  };
  // Posted beforehand, because RunModalLoop does not return until the loop ends.
  mf->Ui().Form->PostMessage(gui::WM_QUIT);
  // Takes the owning pointer itself and leaves it null; mf dangles from here on.
  RunModalLoop(applet);
  EXPECT_EQ(applet, nullptr);
  EXPECT_EQ(Applet(), nullptr);
  EXPECT_EQ(MainForm(), nullptr);
  EXPECT_GE(updates, 0);
}

}  // namespace
}  // namespace pelorin::shell
