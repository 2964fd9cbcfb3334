#include "shell/timer/main_timer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "gui/application/messages.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/integration_services.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/clock.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/save_database.h"
#include "shell/loop/secondary_windows.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_options.h"
#include "shell/program/integration.h"

namespace pelorin::shell {

namespace {

bool IsUserInput(uint32_t msg) {
  return (msg >= 0x0100 && msg <= 0x0108) ||  // keys
         (msg >= 0x0200 && msg <= 0x020A) ||  // mouse in the client area
         (msg >= 0x00A0 && msg <= 0x00A9) ||  // mouse outside it
         msg == 0x004E ||                     // WM_NOTIFY
         msg == 0x0210 ||                     // WM_PARENTNOTIFY
         msg == 0x0021 ||                     // WM_MOUSEACTIVATE
         msg == 0x0121 ||                     // WM_ENTERIDLE
         msg == 0x011F;                       // WM_MENUSELECT
}

void AppendLogLine(TMainTimerState& state) {
  std::array<char, 64> ticks{};
  std::snprintf(ticks.data(), ticks.size(), ": GetTickCount: %x, FInactiveStart: %x",
                static_cast<unsigned>(GetTickCount()), static_cast<unsigned>(state.FInactiveStart));
  state.DiagnosticLog.push_back(DateTimeToStr(Now()) + ticks.data());
  while (state.DiagnosticLog.size() > kDiagnosticLogLines) {
    state.DiagnosticLog.pop_front();
  }
}

bool StillListed(const TPwdBase* db) {
  const TDatabaseList& list = DatabaseList();
  return std::any_of(list.begin(), list.end(), [db](const auto& d) { return d.get() == db; });
}

// Saves (when that is the rule) and closes the databases marked on the previous tick.
void ClosePendingDatabases(TMainTimerState& state) {
  std::vector<TPwdBase*> due;
  for (const auto& db : DatabaseList()) {
    if (db->IsOpen() && (db->NeedToClose() || state.FNeedCloseBases)) {
      due.push_back(db.get());
    }
  }
  for (TPwdBase* db : due) {
    // A close may rebuild the list (a database whose file went is dropped).
    if (!StillListed(db) || !db->IsOpen()) {
      continue;
    }
    if (db->Modified() && !db->ConcurrentWrite()) {
      try {
        SaveDatabase(*db, BackupChoice::kWithBackup);
        CloseDatabaseAndRefresh(db);
      } catch (...) {
        // The database stays open; the next ticks try again while it stays idle.
        ResetBusy();
        ShowError(std::string(), std::current_exception());
      }
    } else {
      // A shared database saved itself after each change; the close asks about the rest.
      CloseDatabaseAndRefresh(db);
    }
  }
  for (const auto& db : DatabaseList()) {
    db->SetNeedToClose(false);
  }
  state.FNeedCloseBases = false;
}

void CheckDateChange(TMainForm& mf, TMainTimerState& state) {
  const TDateTime today = Today();
  if (today == state.ExpiryCheckDay) {
    return;
  }
  if (const auto& report = ReportExpiredRecordsHandler()) {
    report(mf);
  }
  // Checked once a day, also while nothing reports the expired records.
  state.ExpiryCheckDay = today;
  if (TMainForm* window = MainForm(); window != nullptr) {
    static_cast<void>(RebuildTreeAndList(*window->Ui().Tree, window->Ui().RecordList,
                                         {.keep_list_selection = true,
                                          .changed_only = false,
                                          .reset_current = true,
                                          .rescan = true}));
  }
  Integration().RestartHook();
}

void MarkIdleDatabases(TMainTimerState& state) {
  const uint32_t idle = GetTickCount() - state.FInactiveStart;  // wraps like the tick
  const uint32_t global_timeout = AppOptions().AutoCloseTimeout;
  for (const auto& db : DatabaseList()) {
    db->SetNeedToClose(false);
    if (!db->IsOpen()) {
      continue;
    }
    const uint32_t timeout = DatabaseAutoCloseTimeout(*db, global_timeout);
    if (timeout != 0 && timeout <= idle) {
      if (MainForm() != nullptr && db.get() == MainForm()->Workspace().CurrentDatabase) {
        // Their modal runs unwind before the next tick closes the database.
        static_cast<void>(CloseSecondaryWindows());
      }
      db->SetNeedToClose(true);
    }
  }
}

}  // namespace

TMainTimerState& MainTimerState() {
  static TMainTimerState state;
  return state;
}

void NoteUserActivity(const gui::Message& message) {
  if (IsUserInput(message.msg)) {
    MainTimerState().FInactiveStart = GetTickCount();
  }
}

uint32_t DatabaseAutoCloseTimeout(const TPwdBase& db, uint32_t global_timeout) {
  if ((db.Options() & kOptionOwnAutoClose) == 0) {
    return global_timeout;
  }
  if ((db.Options() & kOptionCloseWhenInactive) == 0) {
    return 0;
  }
  return TimeoutFromSeconds(db.InactiveTimeout());
}

std::function<void(TMainForm&)>& ReportExpiredRecordsHandler() {
  static std::function<void(TMainForm&)> handler;
  return handler;
}

void MainTimerTick(TMainForm& mf, const std::function<void(TMainForm&)>& check_folder_changes) {
  TMainTimerState& state = MainTimerState();
  AppendLogLine(state);
  if (check_folder_changes) {
    check_folder_changes(mf);
  }
  if (state.InTick) {
    return;  // a previous tick is still inside a dialog or a save
  }
  state.InTick = true;
  struct InTickEnd {
    bool& flag;
    ~InTickEnd() { flag = false; }
  } end{state.InTick};
  // Once, what the settings store has to say (its file could not take the changed settings,
  // which it keeps in memory instead), whichever write met it.
  if (const std::optional<std::string> notice = AppSettings().TakeNotice()) {
    MsgBox(*notice, MB_ICONWARNING);
  }
  if (AutoRefreshLock() == 0) {
    ClosePendingDatabases(state);
  }
  CheckDateChange(mf, state);
  MarkIdleDatabases(state);
}

}  // namespace pelorin::shell
