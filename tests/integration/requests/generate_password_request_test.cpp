/*
 * Checks that a generated password reaches the browser's focused input, and that nothing is posted
 * when no input matches or the generator is cancelled. The answer to the generator or message box
 * is queued before the request runs, because the dialog opens inside that run.
 */
#include <gtest/gtest.h>

#include "integration/requests/request_test_support.h"

namespace pelorin {
namespace {

using namespace request_testing;

class GeneratePasswordRequestTest : public RequestTest {};

TEST_F(GeneratePasswordRequestTest, TheGeneratedPasswordGoesIntoTheFocusedInput) {
  auto page = LoginPage();
  // The upper-case name must still find the page's "password" input, item 1, so the match ignores
  // case.
  page->FocusedName = "PASSWORD";
  gui::QueueModalResult(gui::kModalOk);
  RunWithPeer(*page, GeneratePasswordIntoField);
  ASSERT_EQ(peer_.Messages().size(), 1u);
  EXPECT_EQ(peer_.Messages()[0].lparam, 1) << "a generated password";
  ASSERT_NE(peer_.Taken(), nullptr);
  EXPECT_EQ(peer_.Taken()->GetItem(1).Value, "Gen-3rated!");
  EXPECT_EQ(peer_.Taken()->GetItem(0).Value, "");
  EXPECT_EQ(shell_.Count("HideAllForms"), 1);
}

TEST_F(GeneratePasswordRequestTest, NothingIsSentWithoutATargetInputOrAfterCancel) {
  struct Case {
    const char* what;
    const char* focused;
    int answer;  // 0: the generator is not shown
  };
  for (const Case& c :
       {Case{"no input of that name", "pin", gui::kModalOk},
        Case{"cancelled", "password", gui::kModalCancel}, Case{"nothing focused", "", 0}}) {
    SCOPED_TRACE(c.what);
    auto page = LoginPage();
    page->FocusedName = c.focused;
    std::string text;
    if (c.answer != 0) {
      gui::QueueModalResult(c.answer);
    } else {
      CloseMessageBoxWithOk(&text);
    }
    EXPECT_TRUE(RunWithOwnPeer(*page, GeneratePasswordIntoField).empty());
    if (c.answer == 0) {
      EXPECT_EQ(text, "No focused element.");
    }
  }
  // Only the two cases with a queued modal result show the generator; with nothing focused the
  // message box comes instead.
  EXPECT_EQ(editors_.shown, 2);
}

}  // namespace
}  // namespace pelorin
