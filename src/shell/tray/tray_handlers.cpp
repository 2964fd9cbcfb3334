#include "shell/tray/tray_handlers.h"

#include <utility>

#include "database/file/pwd_base.h"
#include "gui/application/application.h"
#include "gui/desktop/session_end_watch.h"
#include "gui/desktop/tray_icon.h"
#include "gui/drawing/program_icon.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/menus_keys/menu.h"
#include "shell/databases/database_discovery.h"
#include "shell/loop/secondary_windows.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_seams.h"
#include "shell/messages/app_message_hook.h"
#include "shell/program/app_globals.h"
#include "shell/program/app_options.h"
#include "shell/program/shell_state.h"
#include "shell/timer/main_timer.h"

namespace pelorin::shell {

namespace {

constexpr const char kAppTitle[] = "Pelorin";
// The tray menu: "&Open" and the separator below it show only while the program is in the tray.
constexpr int kOpenItem = 0;
constexpr int kOpenSeparator = 1;

void SetOpenItemsVisible(TMainForm& mf, bool visible) {
  if (mf.Ui().TrayMenu != nullptr) {
    mf.Ui().TrayMenu->SetItemVisible(kOpenItem, visible);
    mf.Ui().TrayMenu->SetItemVisible(kOpenSeparator, visible);
  }
}

gui::WindowState StoredState(const TMainForm& mf) {
  return mf.State().WindowState == 2 ? gui::WindowState::kMaximized : gui::WindowState::kNormal;
}

// Without a notification area the task bar keeps the way back: the window is minimised there.
void MinimizeToTaskbar(TMainForm& mf) {
  gui::Form& form = *mf.Ui().Form;
  if (!form.Visible()) {
    // The start: the window is shown minimised by the program's start, the first restore is
    // an ordinary one.
    form.SetState(gui::WindowState::kMinimized);
    mf.State().ShowFormOnRestore = true;
    if (Applet() != nullptr) Applet()->SetVisible(true);
    return;
  }
  if (form.State() != gui::WindowState::kMinimized) {
    form.SetState(gui::WindowState::kMinimized);
  }
}

// Whether a minimise hides the application to the tray: by the setting, for an automatic start
// and while the mobile-device host is connected.
bool GoesToTray() {
  return MainWindowOptions().HideToTray || ShellRunState().KeepRunningMode ||
         ShellRunState().ActiveSyncActive;
}

bool minimizing = false;

}  // namespace

void TrayOpen(TMainForm&) { PostAppMessage(app_message::kRestoreApp); }

std::string TrayHintText(size_t open_databases) {
  if (open_databases == 0) return kAppTitle;
  return std::string(kAppTitle) + " - " +
         FormatText("Databases opened: %d", {std::to_string(open_databases)});
}

void UpdateTrayHint(TMainForm& mf) {
  size_t open = 0;
  for (const auto& db : DatabaseList()) {
    if (db != nullptr && db->IsOpen()) ++open;
  }
  if (mf.Ui().TrayIcon != nullptr) mf.Ui().TrayIcon->SetTooltip(TrayHintText(open));
}

void HideToTrayNow(TMainForm& mf) {
  UpdateTrayHint(mf);
  if (!gui::TrayIcon::Available()) {
    MinimizeToTaskbar(mf);
    return;
  }
  mf.Ui().TrayIcon->SetActive(true);
  SetOpenItemsVisible(mf, true);
  PostAppMessage(app_message::kHideApp);
}

void TrayMinimize(TMainForm& mf) {
  // Minimising the window below reports itself as a minimise again.
  if (minimizing) return;
  minimizing = true;
  struct Reset {
    ~Reset() { minimizing = false; }
  } reset;
  const bool to_tray = GoesToTray();
  if (to_tray) HideToTrayNow(mf);
  if (MainWindowOptions().CloseDbsOnMinimize) {
    static_cast<void>(CloseSecondaryWindows());
    MainTimerState().FNeedCloseBases = true;
  }
  if ((!to_tray || !gui::TrayIcon::Available()) && mf.Ui().Form->Visible() &&
      mf.Ui().Form->State() != gui::WindowState::kMinimized) {
    mf.Ui().Form->SetState(gui::WindowState::kMinimized);
  }
}

void TrayRestore(TMainForm& mf) {
  if (mf.State().StartedMinimized) {
    mf.State().StartedMinimized = false;
    mf.Ui().Form->SetState(StoredState(mf));
  }
  if (mf.State().ShowFormOnRestore) {
    mf.State().ShowFormOnRestore = false;
    mf.Ui().Form->Show();
  }
}

void TrayRestored(TMainForm& mf) {
  if (mf.Ui().TrayIcon != nullptr) mf.Ui().TrayIcon->SetActive(MainWindowOptions().TrayIconVisible);
  SetOpenItemsVisible(mf, false);
  TrayRestore(mf);
}

void TrayCloseQuery(TMainForm& mf, bool& allow,
                    const std::function<void(TMainForm&, bool&)>& close) {
  if (MainWindowOptions().CloseToTray && !mf.State().Closing) {
    allow = false;
    if (Applet() != nullptr) {
      MinimizeApp();
    } else {
      TrayMinimize(mf);
    }
    // The minimise hides it already when it goes to the tray.
    if (!GoesToTray()) HideToTrayNow(mf);
    return;
  }
  if (CloseSecondaryWindows()) {
    allow = false;
    mf.State().Closing = true;
    return;
  }
  try {
    if (close) close(mf, allow);
  } catch (...) {
    // The close stops (a save failed): the window is used on as before the exit was asked.
    mf.State().Closing = false;
    throw;
  }
  if (mf.State().Closing) mf.State().Closing = allow;
}

bool QueryEndSession(TMainForm& mf) {
  if (Handlers().SessionEnd) {
    Handlers().SessionEnd(mf);
  } else {
    mf.State().Closing = true;
  }
  bool allow = true;
  if (Handlers().CloseQuery) Handlers().CloseQuery(mf, allow);
  return allow;
}

void EndAsAsked(TMainForm& mf) {
  try {
    // The close query posts the quit when it lets the program end.
    (void)QueryEndSession(mf);
  } catch (...) {
    mf.State().Closing = false;
    gui::Application::HandleException(std::current_exception());
  }
}

void TrayMouse(TMainForm& mf, const gui::MouseEvent& event, bool double_click) {
  if (event.button == gui::MouseButton::kRight && !double_click) {
    gui::Form* active = gui::Application::ActiveForm();
    if (active != nullptr && Applet() != nullptr && Applet()->Visible() &&
        mf.Ui().Form->Visible()) {
      active->BringToFront();
    }
    return;
  }
  if (event.button == gui::MouseButton::kLeft && double_click) TrayOpen(mf);
}

void InstallTrayHandlers(MainFormHandlers& h) {
  SetFirstHandler(h.Minimize, "Minimize", TrayMinimize);
  SetFirstHandler(h.Restore, "Restore", TrayRestore);
  SetFirstHandler(h.SessionEnd, "SessionEnd", [](TMainForm& mf) { mf.State().Closing = true; });
  SetFirstHandler(h.TrayMouse, "TrayMouse", TrayMouse);

  auto close = std::move(h.CloseQuery);
  h.CloseQuery = [close](TMainForm& mf, bool& allow) { TrayCloseQuery(mf, allow, close); };

  // WM_RESTOREAPP is shown by the application's hook first; the tray follows.
  auto message = std::move(h.MainFormMessage);
  h.MainFormMessage = [message](TMainForm& mf, gui::Message& m) {
    if (m.msg == app_message::kRestoreApp) TrayRestored(mf);
    return message && message(mf, m);
  };

  auto init = std::move(h.InitMainForm);
  h.InitMainForm = [init](TMainForm& mf) {
    // The icon first: the settings applied by the initialisation may show it. Its pictures are
    // read when the icon is first shown; the notification area draws the one of its size.
    if (!mf.Ui().TrayIcon->HasIcon())
      mf.Ui().TrayIcon->SetIconPicturesSource(gui::ProgramIconPictures);
    if (init) init(mf);
    TMainForm* self = &mf;
    gui::NewSessionEndWatch(*mf.Ui().Form, [self] { return QueryEndSession(*self); });
  };

  MainFormSeams& seams = WindowSeams();
  seams.UpdateTrayHint = UpdateTrayHint;
  seams.HideToTray = HideToTrayNow;
}

}  // namespace pelorin::shell
