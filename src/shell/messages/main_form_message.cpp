/*
 * Handles the main window's own posted messages, the power messages and the diagnostic hot key.
 * Installation fills the steps still empty with defaults and wraps the window's existing handlers,
 * so a message first goes through the switch here and, if not claimed, on to the earlier handler.
 * Much of the work is done through one shared table of replaceable steps, where an empty entry is
 * skipped. Notes about items are redeemed by ticket and their items looked up again by GUID, since
 * a database may have closed or an item gone between posting and handling.
 */
#include "shell/messages/main_form_message.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"
#include "gui/application/application.h"
#include "gui/application/timer.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/controls/tree_view_scroll.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/after_first_paint.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/date_time.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/edit_record.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_messages.h"
#include "shell/mainwindow/record_list_header.h"
#include "shell/messages/main_form_notes.h"
#include "shell/messages/store_column_layout.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

// Calls a step only if it is set; calling an empty std::function would throw.
template <class F, class... Args>
void Run(const F& step, Args&&... args) {
  if (step) step(std::forward<Args>(args)...);
}

// The open database of that GUID, and in it the item of that GUID (the database itself for
// its own GUID).
TPwdItem* FindOpenItem(const TGuid& database, const TGuid& item) {
  // The first open database with the GUID decides: its lookup result is returned as it is, and
  // later databases aren't searched.
  for (const auto& db : DatabaseList()) {
    if (db == nullptr || !db->IsOpen() || db->Guid() != database) continue;
    if (item == db->Guid()) return db.get();
    return db->FindByGuid(item, true);
  }
  return nullptr;
}

// The cast gives nullptr both for an item not found and for one that isn't a folder; the new name
// is then dropped.
void FolderRenamed(TMainForm& mf, intptr_t ticket) {
  const std::optional<FolderRenamedNote> note = TakeFolderRenamed(ticket);
  if (!note) return;
  auto* folder = dynamic_cast<TPwdFolder*>(FindOpenItem(note->database, note->folder));
  if (folder != nullptr)
    Run(MainFormMessageSeams().store_folder_name, mf, *folder, note->new_folder);
}

void FilesDropped(TMainForm& mf, intptr_t ticket) {
  const std::optional<FilesDroppedNote> note = TakeFilesDropped(ticket);
  if (!note) return;
  auto* folder = dynamic_cast<TPwdFolder*>(FindOpenItem(note->database, note->folder));
  if (folder == nullptr) return;
  TPwdPassword* record = nullptr;
  // A note without a record leaves the pointer null, which the default step takes as a request to
  // create a record in the folder. A record that was named but can't be found must not fall into
  // that case, so it ends here.
  if (note->record) {
    record = dynamic_cast<TPwdPassword*>(FindOpenItem(note->database, *note->record));
    if (record == nullptr) return;  // gone meanwhile: the files go nowhere else
  }
  Run(MainFormMessageSeams().edit_record_with_files, mf, *folder, record, note->files);
}

std::string HexTick(uint32_t tick) {
  // A 32-bit value needs at most 8 hex digits and the NUL, so 16 bytes are enough; 255 gives "ff",
  // with no prefix or padding.
  char text[16];
  std::snprintf(text, sizeof text, "%x", tick);
  return text;
}

void DiagnosticHotKey(const MainFormMessageSteps& steps) {
  std::vector<std::string>* log = steps.diagnostic_log ? steps.diagnostic_log() : nullptr;
  if (log == nullptr) {
    MsgBox(LoadResString("Log is empty."), MB_ICONERROR);
    return;
  }
  // The dump goes into the log itself, not a copy, so each further press adds another block and
  // shows the earlier ones too.
  AppendDiagnosticDump(*log, steps);
  std::string text;
  for (const std::string& line : *log) {
    // The break goes before a line, not after it, so the text doesn't end in one: "a" and "b" give
    // "a\r\nb".
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  MsgBox(text, MB_ICONINFORMATION);
}

void RestartTimer(TMainForm& mf) {
  if (mf.Ui().MainTimer != nullptr) {
    // The timer ends up enabled even if it was off before.
    mf.Ui().MainTimer->SetEnabled(false);
    mf.Ui().MainTimer->SetEnabled(true);
  }
}

}  // namespace

// The one table of steps, shared by installation and message handling; entries set before
// installation are kept.
MainFormMessageSteps& MainFormMessageSeams() {
  static MainFormMessageSteps steps;
  return steps;
}

// Runs the start-up steps in a fixed order: the actions, pending messages, the tree, the
// expired-records report, then the export. KeepRunningMode skips the message pumping and the
// report but not the tree.
void RunDeferredStart(TMainForm& mf, const MainFormMessageSteps& steps) {
  Run(steps.update_actions, mf);
  if (!ShellRunState().KeepRunningMode) Run(steps.process_messages);
  // The list keeps no plain trees: the report of expired records reads each closed database
  // for itself.
  Run(steps.refresh_and_fill_tree, mf, false);
  if (!ShellRunState().KeepRunningMode) Run(steps.report_expired_records, mf);
  // Cleared only after both tests above have read it, so the mode holds for one start.
  ShellRunState().KeepRunningMode = false;
  if (ShellRunState().ActiveSyncRequested) Run(steps.export_active_sync_list, mf);
}

// Adds one block of state lines. A step that isn't set is logged as 0, so a 0 here can also mean
// that nothing supplied the value.
void AppendDiagnosticDump(std::vector<std::string>& log, const MainFormMessageSteps& steps) {
  const uint32_t inactive = steps.inactive_start ? steps.inactive_start() : 0;
  log.push_back("---------");
  log.push_back(DateTimeToStr(Now()) + ": GetTickCount: " + HexTick(GetTickCount()) +
                ", FInactiveStart: " + HexTick(inactive));
  log.push_back("AutoRefreshLock=" + std::to_string(AutoRefreshLock()));
  const bool close_all = steps.need_close_bases && steps.need_close_bases();
  log.push_back(std::string("FNeedCloseBases=") + (close_all ? "1" : "0"));
  for (const auto& db : DatabaseList()) {
    if (db == nullptr || !db->IsOpen()) continue;
    const bool close = steps.need_to_close && steps.need_to_close(*db);
    log.push_back("Database=" + db->Name());
    log.push_back(std::string("b.NeedToClose=") + (close ? "1" : "0"));
  }
}

// Returning false lets the message go on to the hot key test and the earlier handler, even when
// work was done here. Only the clear-clipboard case can return true, as its callee decides.
bool MainFormCustomMessage(TMainForm& mf, gui::Message& message) {
  const MainFormMessageSteps& steps = MainFormMessageSeams();
  switch (message.msg) {
    case system_message::kPowerBroadcast:
      if (message.wparam == system_message::kQuerySuspend) {
        RestartTimer(mf);
        message.result = 1;  // suspend granted
      } else if (message.wparam == system_message::kResumeSuspend) {
        RestartTimer(mf);
        // A restart step that is set replaces the integration service's restart; the two don't
        // both run.
        if (steps.restart_hook) {
          steps.restart_hook();
        } else if (gui::IntegrationServices* integration = gui::Services().integration) {
          integration->RestartHook();
        }
      }
      return false;
    // The work may run after this call has returned, so the window must still exist then. The
    // steps are fetched anew at that time, not taken from the reference above.
    case main_form_message::kDeferred:
      // The start's work follows the window's first paint: the window shows first.
      gui::RunAfterFirstPaint(*mf.Ui().Form,
                              [&mf] { RunDeferredStart(mf, MainFormMessageSeams()); });
      return false;
    case main_form_message::kClearClipboard:
      return ClearClipboardMessage(mf);
    case main_form_message::kClipboardMonitor:
      ClipboardMonitorMessage(mf);
      return false;
    case main_form_message::kSaveColumns:
      Run(steps.store_column_layout, mf);
      return false;
    case main_form_message::kFolderRenamed:
      FolderRenamed(mf, message.wparam);
      return false;
    case main_form_message::kShowDescriptionPanel:
      Run(steps.show_description_panel, mf);
      return false;
    case main_form_message::kFilesDropped:
      FilesDropped(mf, message.wparam);
      return false;
    // The event is signalled only after the save step has returned.
    case main_form_message::kActiveSyncSave:
      Run(steps.save_all_databases, mf);
      Run(steps.signal_active_sync_event, false);
      return false;
    default:
      return false;
  }
}

// The diagnostic hot key doesn't change the result: it still returns false, so the earlier handler
// sees the key as well.
bool MainFormMessage(TMainForm& mf, gui::Message& message) {
  const bool handled = MainFormCustomMessage(mf, message);
  if (!handled && message.msg == system_message::kHotKey &&
      message.wparam == system_message::kDiagnosticHotKeyId) {
    DiagnosticHotKey(MainFormMessageSeams());
  }
  return handled;
}

// Call this once, after the earlier handlers are in h: each wrapper captures the entry it
// replaces, so a second call would wrap these wrappers again, and an entry assigned later would
// discard them.
void InstallMainFormMessageHandlers(MainFormHandlers& h) {
  MainFormMessageSteps& steps = MainFormMessageSeams();
  if (!steps.update_actions) {
    // Handlers() is read when the step runs, so it calls the entry in force then, not the one
    // present at installation.
    steps.update_actions = [](TMainForm& mf) { Run(Handlers().UpdateActions, mf); };
  }
  if (!steps.process_messages) {
    steps.process_messages = [] {
      if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
    };
  }
  if (!steps.store_column_layout) {
    steps.store_column_layout = [](TMainForm& mf) {
      StoreColumnLayout(mf, mf.Workspace().CurrentFolder);
    };
  }
  if (!steps.edit_record_with_files) {
    steps.edit_record_with_files = [](TMainForm& mf, TPwdFolder& folder, TPwdPassword* record,
                                      const std::vector<std::string>& files) {
      (void)EditRecord(record != nullptr ? EditMode::kEdit : EditMode::kCreate, "", &folder, &files,
                       DialogChoice::kShowDialog, record, mf.Ui().RecordList, mf.Ui().Tree);
    };
  }
  // The record list's header posts WM_SAVECOLUMNS and shows the sort arrow.
  h.InitMainForm = [earlier_init = h.InitMainForm](TMainForm& mf) {
    // The earlier initialisation goes first because the watch needs the form and the record list,
    // and without either it isn't set up.
    Run(earlier_init, mf);
    WatchRecordListHeader(mf);
  };
  h.UpdateActions = [earlier_update = h.UpdateActions](TMainForm& mf) {
    Run(earlier_update, mf);
    UpdateSortArrow(mf);
  };
  h.SaveMainFormLayout = [earlier_save = h.SaveMainFormLayout](TMainForm& mf) {
    // The watch belongs to the list, so the pointer is dropped before the earlier handler runs.
    // From here on an action update leaves the arrow alone until the header is watched again.
    ForgetRecordListHeader();
    Run(earlier_save, mf);
  };
  // Copied before the entry is replaced below; otherwise the new handler would end up calling
  // itself.
  std::function<bool(TMainForm&, gui::Message&)> earlier = h.MainFormMessage;
  if (earlier && !steps.refresh_and_fill_tree) {
    // The databases view's start scans the folders and fills the tree on WM_DEFERRED.
    steps.refresh_and_fill_tree = [earlier](TMainForm& mf, bool keep_loaded) {
      // The message is built by hand and given straight to the earlier handler, not posted, so it
      // can't come back through the switch and start the deferred work again. RunDeferredStart
      // passes false, which travels as 0.
      gui::Message deferred{mf.Ui().Form, main_form_message::kDeferred, keep_loaded ? 1 : 0, 0, 0};
      (void)earlier(mf, deferred);
      if (mf.Ui().Tree != nullptr) gui::ScrollTreeToLeft(*mf.Ui().Tree);
    };
  }
  // Passing WM_DEFERRED on here as well would make the earlier handler scan and fill the tree
  // twice.
  h.MainFormMessage = [earlier](TMainForm& mf, gui::Message& message) {
    if (MainFormMessage(mf, message)) return true;
    // WM_DEFERRED went to the earlier entry as a step of the start-up work.
    return message.msg != main_form_message::kDeferred && earlier && earlier(mf, message);
  };
}

}  // namespace pelorin::shell
