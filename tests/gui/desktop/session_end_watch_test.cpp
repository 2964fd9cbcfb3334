// The desktop session's question before it ends: the program's answer lets it end or asks to
// cancel it, and a handler that fails (a save that could not be made) cancels it.
#include "gui/desktop/session_end_watch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gui/support/gui_test_support.h"
#include "support/reported_errors.h"

namespace pelorin::gui {
namespace {

using testing::GuiTest;

class SessionEndWatchTest : public GuiTest {};

TEST_F(SessionEndWatchTest, TheAnswerIsTheHandlersAndAFailureRefusesTheEnd) {
  testing::ReportedErrors reported;
  EXPECT_TRUE(SessionEndWatch(nullptr).Ask()) << "nobody to ask";
  EXPECT_TRUE(SessionEndWatch([] { return true; }).Ask());
  EXPECT_FALSE(SessionEndWatch([] { return false; }).Ask());
  EXPECT_TRUE(reported.texts.empty());
  EXPECT_FALSE(
      SessionEndWatch([]() -> bool { throw std::runtime_error("the save failed"); }).Ask());
  EXPECT_EQ(reported.texts, std::vector<std::string>{"the save failed"});
}

}  // namespace
}  // namespace pelorin::gui
