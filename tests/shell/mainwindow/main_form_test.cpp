// The main window as its construction leaves it.
#include "shell/mainwindow/main_form.h"

#include <gtest/gtest.h>

#include "gui/form.h"
#include "shell/mainwindow/applet.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

class MainFormTest : public testing::OffscreenTest {};

TEST_F(MainFormTest, BuildsTheWindowOnTheApplicationObjectAndSetsTheGlobal) {
  auto applet = std::make_unique<TApplet>();
  TMainForm* mf = NewMainForm(*applet);
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(MainForm, mf);
  EXPECT_EQ(applet->MainWindow(), mf);
  EXPECT_EQ(mf->Form->ClientSize(), (gui::Size{574, 362}));
  EXPECT_FALSE(mf->Form->Visible());
  applet.reset();
  EXPECT_EQ(MainForm, nullptr);
}

}  // namespace
}  // namespace pelorin::shell
