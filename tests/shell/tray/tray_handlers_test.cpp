// The tray: the tooltip, the close query with the Closing life cycle (the exit, the desktop
// session's end, a close refused for open dialogs, a close refused at a save question), hiding
// to the tray on minimise and close, the way back through WM_RESTOREAPP with the first restore,
// and the fallback when the desktop has no notification area.
#include "shell/tray/tray_handlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "gui/application/application.h"
#include "gui/desktop/tray_icon.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/menu.h"
#include "gui/services/service_registry.h"
#include "shell/databases/save_database.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_init.h"
#include "shell/messages/app_message_hook.h"
#include "shell/program/app_globals.h"
#include "shell/program/app_options.h"
#include "shell/program/shell_state.h"
#include "shell/saving/main_window_saving_test.h"
#include "shell/timer/main_timer.h"

namespace pelorin::shell {
namespace {

using testing::Change;
using testing::WriteDatabaseWithFolder;

class TrayTest : public testing::MainWindowSavingTest {
 protected:
  void SetUp() override {
    MainWindowSavingTest::SetUp();
    gui::TrayIcon::OverrideAvailable(true);
    // The application as the loop runs it: its window and its message hook.
    SetApplet(applet_.get());
    // The end of the program that an accepted close posts is counted, not carried out: the
    // next cases still need the message boxes.
    App().SetMessageHook([this](gui::Message& m) {
      if (m.msg == gui::WM_QUIT) {
        ++quits_;
        return true;
      }
      return AppMessageHook(MainForm(), m);
    });
    mf_->Ui().Form->Show();
    Applet()->SetVisible(true);
    MainWindowOptions() = TMainWindowOptions{};
  }
  void TearDown() override {
    App().SetMessageHook(nullptr);
    SetApplet(nullptr);
    MainWindowOptions() = TMainWindowOptions{};
    MainTimerState() = TMainTimerState{};
    gui::TrayIcon::OverrideAvailable(std::nullopt);
    gui::ClearModalAnswers();
    MainWindowSavingTest::TearDown();
  }

  int quits_ = 0;

  bool InTray() {
    return mf_->Ui().TrayIcon->Active() && mf_->Ui().TrayMenu->ItemVisible(0) &&
           mf_->Ui().TrayMenu->ItemVisible(1) && !mf_->Ui().Form->Visible();
  }
  bool Close() {
    bool allow = true;
    Handlers().CloseQuery(*mf_, allow);
    App().ProcessMessages();
    return allow;
  }
};

TEST_F(TrayTest, TheTooltipCountsTheOpenDatabases) {
  EXPECT_EQ(TrayHintText(0), "Pelorin");
  EXPECT_EQ(TrayHintText(1), "Pelorin - Databases opened: 1");
  EXPECT_EQ(TrayHintText(12), "Pelorin - Databases opened: 12");
  EXPECT_EQ(mf_->Ui().TrayIcon->Tooltip(), "Pelorin");
  OpenTheDatabase("Family");
  // The workspace reports openings and closings through the function bound to the window.
  mf_->Workspace().UpdateStatus();
  EXPECT_EQ(mf_->Ui().TrayIcon->Tooltip(), "Pelorin - Databases opened: 1");
}

// Each row: the settings and the state before a close (or the session's end), and what the
// close leaves.
TEST_F(TrayTest, TheClosingLifeCycle) {
  enum class Trigger { kClose, kExitThenClose, kSessionEnd };
  struct Case {
    const char* what;
    bool close_to_tray;
    bool hide_to_tray;
    Trigger trigger;
    bool dialog_open;
    int save_answer;  // 0: no modified database
    bool allowed;
    bool closing_after;
    bool in_tray;
  };
  const Case cases[] = {
      {"close to the tray", true, true, Trigger::kClose, false, 0, false, false, true},
      {"close to the tray without minimise to the tray", true, false, Trigger::kClose, false, 0,
       false, false, true},
      {"exit from the tray ends it", true, true, Trigger::kExitThenClose, false, 0, true, true,
       false},
      {"an ordinary close", false, true, Trigger::kClose, false, 0, true, false, false},
      {"open dialogs refuse once and mark the end", false, true, Trigger::kClose, true, 0, false,
       true, false},
      {"Cancel at the save question clears the mark", true, true, Trigger::kExitThenClose, false,
       IDCANCEL, false, false, false},
      {"No at the save question ends it", false, true, Trigger::kExitThenClose, false, IDNO, true,
       true, false},
      {"the session's end never goes to the tray", true, true, Trigger::kSessionEnd, false, 0, true,
       true, false},
      {"the session's end can be refused at the save question", true, true, Trigger::kSessionEnd,
       false, IDCANCEL, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mf_->State().Closing = false;
    mf_->Ui().Form->Show();
    mf_->Ui().Form->SetState(gui::WindowState::kNormal);
    mf_->Ui().TrayMenu->SetItemVisible(0, false);
    mf_->Ui().TrayMenu->SetItemVisible(1, false);
    mf_->Ui().TrayIcon->SetActive(false);
    MainWindowOptions().CloseToTray = c.close_to_tray;
    MainWindowOptions().HideToTray = c.hide_to_tray;
    std::unique_ptr<gui::Form> dialog;
    if (c.dialog_open) {
      dialog = gui::NewForm(mf_->Ui().Form, "Options");
      dialog->Show();
    }
    TPwdBase* db = nullptr;
    if (c.save_answer != 0) {
      if (DatabaseList().empty()) {
        WriteDatabaseWithFolder(Path("RJV1.dat"), "Family");
        ASSERT_TRUE(RebuildTreeAndList(Tree(), mf_->Ui().RecordList, {.rescan = true}));
      }
      db = &Listed(0);
      OpenAndShowMail(*db);
      Change(*db, "unsaved");
      gui::QueueModalResult(c.save_answer);
    }
    quits_ = 0;
    bool allowed = false;
    switch (c.trigger) {
      case Trigger::kClose:
        allowed = Close();
        break;
      case Trigger::kExitThenClose:
        // What "E&xit" does before it posts the close.
        mf_->State().Closing = true;
        allowed = Close();
        break;
      case Trigger::kSessionEnd:
        allowed = QueryEndSession(*mf_);
        App().ProcessMessages();
        break;
    }
    EXPECT_EQ(allowed, c.allowed);
    EXPECT_EQ(quits_, c.allowed ? 1 : 0);
    EXPECT_EQ(mf_->State().Closing, c.closing_after);
    EXPECT_EQ(InTray(), c.in_tray);
    EXPECT_EQ(gui::PendingModalAnswers(), 0u);
    if (dialog != nullptr) {
      EXPECT_EQ(dialog->ModalResult(), gui::kModalCancel);
      dialog.reset();
      // The next close goes through: the mark makes it an exit.
      EXPECT_TRUE(Close());
      EXPECT_FALSE(InTray());
    }
    if (db != nullptr) {
      EXPECT_EQ(db->IsOpen(), !c.allowed);
      if (db->IsOpen()) {
        db->SetModified(false);
        CloseDatabaseAndRefresh(db);
      }
    }
  }
}

TEST_F(TrayTest, AfterACancelledExitTheNextCloseGoesToTheTrayAgain) {
  MainWindowOptions().CloseToTray = true;
  TPwdBase& db = OpenTheDatabase("Family");
  Change(db, "unsaved");
  mf_->State().Closing = true;
  gui::QueueModalResult(IDCANCEL);
  EXPECT_FALSE(Close());
  EXPECT_FALSE(mf_->State().Closing);
  EXPECT_TRUE(db.IsOpen());
  EXPECT_FALSE(Close());
  EXPECT_TRUE(InTray());
  EXPECT_TRUE(db.IsOpen());
  db.SetModified(false);
}

TEST_F(TrayTest, AClosedWindowIsHiddenToTheTrayOnce) {
  struct Case {
    const char* what;
    bool hide_to_tray;
    bool keep_running;
    bool active_sync;
  };
  const Case cases[] = {
      {"minimise goes to the tray", true, false, false},
      {"minimise stays on the task bar", false, false, false},
      {"an automatic start", false, true, false},
      {"the mobile-device host is connected", false, false, true},
  };
  int hides = 0;
  App().SetMessageHook([&hides](gui::Message& m) {
    if (m.msg == app_message::kHideApp) ++hides;
    return m.msg == gui::WM_QUIT || AppMessageHook(MainForm(), m);
  });
  gui::StateScope<ShellState> state(ShellRunState());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendAppMessage(app_message::kRestoreApp);
    mf_->Ui().Form->SetState(gui::WindowState::kNormal);
    App().ProcessMessages();
    MainWindowOptions().CloseToTray = true;
    MainWindowOptions().HideToTray = c.hide_to_tray;
    ShellRunState().KeepRunningMode = c.keep_running;
    ShellRunState().ActiveSyncActive = c.active_sync;
    hides = 0;
    EXPECT_FALSE(Close());
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(InTray());
  }
}

TEST_F(TrayTest, MinimisingHidesToTheTrayAndTheRestoreBringsItBack) {
  MainWindowOptions().TrayIconVisible = false;
  mf_->Ui().Form->SetState(gui::WindowState::kMinimized);
  App().ProcessMessages();
  EXPECT_TRUE(InTray());
  EXPECT_FALSE(Applet()->Visible());
  EXPECT_EQ(mf_->Ui().TrayIcon->Tooltip(), "Pelorin");

  // The tray menu's "&Open" (a double click does the same).
  mf_->Ui().TrayIcon->Click(gui::MouseButton::kLeft, true);
  App().ProcessMessages();
  EXPECT_TRUE(mf_->Ui().Form->Visible());
  EXPECT_NE(mf_->Ui().Form->State(), gui::WindowState::kMinimized);
  EXPECT_FALSE(mf_->Ui().TrayMenu->ItemVisible(0));
  EXPECT_FALSE(mf_->Ui().TrayMenu->ItemVisible(1));
  // The icon stays only when it is always visible.
  EXPECT_FALSE(mf_->Ui().TrayIcon->Active());
}

// A maximised window hidden to the tray by its minimise comes back maximised whichever way the
// user takes it back: the icon's double click, "&Open", a second start; a normal one normal.
TEST_F(TrayTest, AWindowComesBackFromTheTrayInTheStateItHad) {
  struct Way {
    const char* name;
    std::function<void()> back;
  };
  const Way ways[] = {
      {"double click", [&] { mf_->Ui().TrayIcon->Click(gui::MouseButton::kLeft, true); }},
      {"Open", [&] { RunCommand(*mf_, Command::kTrayOpen); }},
      {"second start", [] { SendAppMessage(app_message::kRestoreApp); }},
  };
  for (const gui::WindowState state : {gui::WindowState::kMaximized, gui::WindowState::kNormal}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(way.name);
      mf_->Ui().Form->SetState(state);
      mf_->Ui().Form->SetState(gui::WindowState::kMinimized);
      App().ProcessMessages();
      ASSERT_TRUE(InTray());
      way.back();
      App().ProcessMessages();
      EXPECT_TRUE(mf_->Ui().Form->Visible());
      EXPECT_EQ(mf_->Ui().Form->State(), state);
    }
  }
}

TEST_F(TrayTest, TheFirstRestoreAfterAMinimisedStartTakesTheStoredState) {
  mf_->State().StartedMinimized = true;
  mf_->State().WindowState = 2;
  HideToTrayNow(*mf_);
  App().ProcessMessages();
  ASSERT_TRUE(InTray());
  SendAppMessage(app_message::kRestoreApp);
  EXPECT_TRUE(mf_->Ui().Form->Visible());
  EXPECT_EQ(mf_->Ui().Form->State(), gui::WindowState::kMaximized);
  EXPECT_FALSE(mf_->State().StartedMinimized);
  EXPECT_TRUE(mf_->Ui().TrayIcon->Active());
}

TEST_F(TrayTest, MinimisingWithCloseOnMinimiseEndsTheDialogsAndClosesTheDatabases) {
  MainWindowOptions().HideToTray = false;
  MainWindowOptions().CloseDbsOnMinimize = true;
  auto dialog = gui::NewForm(mf_->Ui().Form, "Search");
  dialog->Show();
  MinimizeApp();
  App().ProcessMessages();
  EXPECT_EQ(dialog->ModalResult(), gui::kModalCancel);
  EXPECT_TRUE(MainTimerState().FNeedCloseBases);
  // Not to the tray: minimised on the task bar.
  EXPECT_FALSE(InTray());
  EXPECT_EQ(mf_->Ui().Form->State(), gui::WindowState::kMinimized);
}

TEST_F(TrayTest, WithoutANotificationAreaTheTaskBarKeepsTheWayBack) {
  gui::TrayIcon::OverrideAvailable(false);
  MainWindowOptions().CloseToTray = true;
  EXPECT_FALSE(Close());
  EXPECT_TRUE(mf_->Ui().Form->Visible());
  EXPECT_EQ(mf_->Ui().Form->State(), gui::WindowState::kMinimized);
  EXPECT_FALSE(mf_->Ui().TrayMenu->ItemVisible(0));
  EXPECT_EQ(mf_->Ui().TrayIcon->Tooltip(), "Pelorin");
  // A second start (WM_RESTOREAPP) brings the minimised window back.
  SendAppMessage(app_message::kRestoreApp);
  EXPECT_EQ(mf_->Ui().Form->State(), gui::WindowState::kNormal);

  // A start minimised to the tray is shown minimised on the task bar instead.
  mf_->Ui().Form->Hide();
  mf_->State().ShowFormOnRestore = false;
  HideToTrayNow(*mf_);
  EXPECT_TRUE(mf_->State().ShowFormOnRestore);
  EXPECT_EQ(mf_->Ui().Form->State(), gui::WindowState::kMinimized);
  EXPECT_TRUE(Applet()->Visible());
}

}  // namespace
}  // namespace pelorin::shell
