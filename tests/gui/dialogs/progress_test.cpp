// The wait cursor and the progress window with its receiver of engine progress.
#include "database/streams/progress.h"

#include <string>
#include <vector>

#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/progress_bar.h"
#include "gui/dialogs/progress_window.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/menus_keys/keys.h"
#include "gui/support/gui_test_support.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class WaitCursorTest : public GuiTest {
 protected:
  void TearDown() override {
    ResetWait();
    GuiTest::TearDown();
  }
};

TEST_F(WaitCursorTest, NestedWaitsEndWithTheOuterOne) {
  BeginBusy();
  BeginBusy();
  EXPECT_EQ(WaitLevel(), 2);
  EXPECT_TRUE(WaitCursorShown());
  EndBusy();
  EXPECT_EQ(WaitLevel(), 1);
  EXPECT_TRUE(WaitCursorShown());
  EndBusy();
  EXPECT_EQ(WaitLevel(), 0);
  EXPECT_FALSE(WaitCursorShown());
  // An unmatched end stays at 0.
  EndBusy();
  EXPECT_EQ(WaitLevel(), 0);
  EXPECT_FALSE(WaitCursorShown());
}

TEST_F(WaitCursorTest, ResetEndsEveryLevelAndScopesPairUp) {
  BeginWait();
  BeginWait();
  BeginWait();
  ResetWait();
  EXPECT_EQ(WaitLevel(), 0);
  EXPECT_FALSE(WaitCursorShown());
  {
    BusyScope outer;
    {
      BusyScope inner;
      EXPECT_EQ(WaitLevel(), 2);
    }
    EXPECT_TRUE(WaitCursorShown());
  }
  EXPECT_FALSE(WaitCursorShown());
}

class ProgressWindowTest : public GuiTest {};

TEST_F(ProgressWindowTest, IsBuiltHiddenAtItsPlaces) {
  auto w = NewProgressWindow(nullptr);
  ASSERT_NE(w->Form, nullptr);
  EXPECT_FALSE(w->Form->Visible());
  EXPECT_EQ(w->Form->Caption(), " ");
  EXPECT_EQ(w->Form->ClientSize(), (gui::Size{393, 86}));
  EXPECT_EQ(w->StatusLabel->Bounds(), gui::Rect::FromBounds(12, 12, 369, 14));
  EXPECT_EQ(w->ProgressBar->Bounds(), gui::Rect::FromBounds(12, 28, 369, 16));
  EXPECT_EQ(w->CancelButton->Bounds(), gui::Rect::FromBounds(159, 54, 75, 23));
  EXPECT_EQ(w->CancelButton->Text(), "Cancel");
  EXPECT_EQ(w->Form->DefaultButton(), w->CancelButton);
  EXPECT_FALSE(w->CancelRequested());

  w->Form->SetCaption("Saving database");
  w->StatusLabel->SetText("Attachments/Scan of the passport.pdf");
  w->ProgressBar->SetMaximum(100);
  w->ProgressBar->SetPosition(40);
  w->Form->Show();
  for (const std::string& problem : gui::FindLayoutProblems(*w->Form)) {
    ADD_FAILURE() << problem;
  }
  Render(*w->Form, "progress_window");
  w->Form->Hide();
}

TEST_F(ProgressWindowTest, ReturnEscapeCloseAndCancelOnlyAskToStop) {
  struct Case {
    const char* what;
    void (*act)(TProgressWindow&);
  };
  const Case cases[] = {
      {"Cancel clicked", [](TProgressWindow& w) { w.CancelButton->Click(); }},
      {"Return", [](TProgressWindow& w) { gui::PressKey(*w.Form, gui::key::kReturn); }},
      {"Escape", [](TProgressWindow& w) { gui::PressKey(*w.Form, gui::key::kEscape); }},
      {"Alt+F4", [](TProgressWindow& w) { gui::PressKey(*w.Form, gui::key::kF4, true); }},
      {"WM_CLOSE", [](TProgressWindow& w) { w.Form->SendMessage(gui::WM_CLOSE); }},
  };
  for (const Case& c : cases) {
    auto w = NewProgressWindow(nullptr);
    w->Form->Show();
    App().ProcessMessages();
    c.act(*w);
    App().ProcessMessages();
    EXPECT_TRUE(w->Form->Visible()) << c.what;
    EXPECT_TRUE(w->CancelRequested()) << c.what;
    // A cancel request cannot be withdrawn: a second one changes nothing.
    c.act(*w);
    EXPECT_TRUE(w->CancelRequested()) << c.what;
    w->Form->Hide();
  }
}

TEST_F(ProgressWindowTest, DisablesTheOtherWindowsWhileShown) {
  auto main = gui::NewForm(nullptr, "Main");
  auto dialog = gui::NewForm(main.get(), "Dialog");
  auto behind = gui::NewForm(main.get(), "Disabled behind a dialog");
  main->Show();
  dialog->Show();
  behind->SetEnabled(false);

  auto w = NewProgressWindow(main.get());
  w->Form->Show();
  EXPECT_FALSE(main->Enabled());
  EXPECT_FALSE(dialog->Enabled());
  EXPECT_FALSE(behind->Enabled());
  EXPECT_TRUE(w->Form->Enabled());
  w->Form->Hide();
  EXPECT_TRUE(main->Enabled());
  EXPECT_TRUE(dialog->Enabled());
  // It was disabled before, so it stays disabled.
  EXPECT_FALSE(behind->Enabled());

  // A window that goes away while the progress is up is not touched afterwards.
  auto transient = gui::NewForm(nullptr, "Transient");
  transient->Show();
  w->Form->Show();
  transient.reset();
  w->Form->Hide();
  EXPECT_TRUE(main->Enabled());
  dialog->Hide();
  main->Hide();
}

class ProgressDisplayTest : public GuiTest {};

TEST_F(ProgressDisplayTest, StartsHiddenShowsAtTheFirstStepAndEnds) {
  ProgressDisplay display;
  BeginBusy();
  display(5000, "Saving database", ProgressMode::kStart);
  ASSERT_NE(display.Window(), nullptr);
  EXPECT_FALSE(display.Window()->Form->Visible());
  EXPECT_EQ(display.Window()->Form->Caption(), "Saving database");
  EXPECT_EQ(display.Window()->ProgressBar->Maximum(), 5000);
  EXPECT_TRUE(WaitCursorShown());

  display(1200, "/home/user/Documents/Private/Scans/A very long folder name/passport.pdf",
          ProgressMode::kMove);
  TProgressWindow& w = *display.Window();
  EXPECT_TRUE(w.Form->Visible());
  EXPECT_EQ(w.ProgressBar->Position(), 1200);
  // The wait cursor goes while the window is up.
  EXPECT_FALSE(WaitCursorShown());
  EXPECT_EQ(WaitLevel(), 0);
  const std::string label = w.StatusLabel->Text();
  EXPECT_NE(label.find("..."), std::string::npos) << label;
  EXPECT_NE(label.find("/passport.pdf"), std::string::npos) << label;
  EXPECT_LE(w.StatusLabel->TextExtent(label).width, w.StatusLabel->Width());

  display(0, "", ProgressMode::kEnd);
  EXPECT_EQ(display.Window(), nullptr);
}

// An operation on the GUI thread reporting like the engine does: each step reports and the user's
// click arrives through the message queue while the operation runs.
TEST_F(ProgressDisplayTest, ACancelClickStopsTheRunningOperation) {
  ProgressDisplay display;
  auto user = gui::NewForm(nullptr, "User");
  user->OnMessage = [&](gui::Message& m) {
    if (m.msg == gui::WM_USER + 1 && display.Window() != nullptr) {
      display.Window()->CancelButton->Click();
      return true;
    }
    return false;
  };
  int steps_done = 0;
  bool rest_done = false;
  auto operation = [&] {
    display(100, "Compacting", ProgressMode::kStart);
    for (int step = 1; step <= 100; ++step) {
      if (step == 40) {
        user->PostMessage(gui::WM_USER + 1);
      }
      display(step, "item " + std::to_string(step), ProgressMode::kMove);
      ++steps_done;
    }
    rest_done = true;
  };
  try {
    operation();
    ADD_FAILURE() << "the operation was not stopped";
  } catch (const UserCanceledError& e) {
    EXPECT_STREQ(e.what(), "User canceled.");
    display(0, "", ProgressMode::kEnd);  // the engine ends its progress when the receiver raises
  }
  EXPECT_EQ(steps_done, 39);
  EXPECT_FALSE(rest_done);
  EXPECT_EQ(display.Window(), nullptr);
  // The other windows are usable again.
  EXPECT_TRUE(user->Enabled());
}

// The engine's progress throttle reporting to the display: nothing shows for the first three
// seconds, then the window follows at most every 100 ms, and a cancel stops the operation with
// the engine ending its progress.
TEST_F(ProgressDisplayTest, TheEnginesThrottledReportsDriveTheWindow) {
  ManualClock clock(1000);
  ScopedClockOverride use_clock(clock);
  ProgressDisplay display;
  std::vector<ProgressMode> modes;
  TPwdProgress progress;
  progress.OnProgress = [&](int32_t value, const std::string& text, ProgressMode mode) {
    modes.push_back(mode);
    display(value, text, mode);
  };

  // A short operation: only the end is reported.
  progress.BeginProgress(100, "Saving");
  for (int i = 0; i < 20; ++i) {
    clock.Advance(10);
    progress.DoProgress(i);
  }
  progress.EndProgress();
  EXPECT_EQ(modes, (std::vector<ProgressMode>{ProgressMode::kEnd}));
  EXPECT_EQ(display.Window(), nullptr);

  // A long one: 1 MB of attachments moved in 4 KB pieces, 20 ms apart; the user cancels.
  modes.clear();
  progress.BeginProgress(1024, "Extracting files");
  progress.SetProgressItem("passport.pdf");
  bool cancelled = false;
  int pieces = 0;
  try {
    for (; pieces < 256; ++pieces) {
      clock.Advance(20);
      progress.AddProgressBytes(4096);
      if (display.Window() != nullptr && display.Window()->Form->Visible() && pieces == 200) {
        EXPECT_EQ(display.Window()->Form->Caption(), "Extracting files");
        EXPECT_EQ(display.Window()->StatusLabel->Text(), "passport.pdf");
        EXPECT_GT(display.Window()->ProgressBar->Position(), 700);
        EXPECT_LE(display.Window()->ProgressBar->Position(), 804);
        display.Window()->CancelButton->Click();
      }
    }
  } catch (const UserCanceledError&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_LT(pieces, 256);
  ASSERT_GE(modes.size(), 3u);
  EXPECT_EQ(modes.front(), ProgressMode::kStart);
  EXPECT_EQ(modes.back(), ProgressMode::kEnd);
  // The window came after three seconds and moved at most every 100 ms from then on.
  const auto moves = std::count(modes.begin(), modes.end(), ProgressMode::kMove);
  EXPECT_GE(moves, 2);
  EXPECT_LE(moves, ((pieces + 1) * 20 - 3000) / 100 + 1);
  EXPECT_FALSE(progress.Running());
  EXPECT_EQ(display.Window(), nullptr);
}

}  // namespace
}  // namespace pelorin
