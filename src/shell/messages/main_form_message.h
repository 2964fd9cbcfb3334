#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/application/messages.h"

namespace pelorin {
class TPwdBase;
class TPwdFolder;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

// What the main window's messages run that other parts of the shell build. An empty entry is
// skipped; InstallMainFormMessageHandlers fills the entries whose code exists.
struct MainFormMessageSteps {
  // WM_DEFERRED, in this order (see RunDeferredStart).
  std::function<void(TMainForm&)> update_actions;
  std::function<void()> process_messages;
  // Scans the database folders (with `keep_loaded` keeping the plain items of the databases
  // found, for the expired-records report that follows), then fills the tree and scrolls it to
  // its left end.
  std::function<void(TMainForm&, bool keep_loaded)> refresh_and_fill_tree;
  std::function<void(TMainForm&)> report_expired_records;
  std::function<void(TMainForm&)> export_active_sync_list;
  // WM_POWERBROADCAST after a resume (the main timer is restarted first).
  std::function<void()> restart_hook;
  // WM_ACTIVESYNCSAVE.
  std::function<void(TMainForm&)> save_all_databases;
  std::function<void(bool failed)> signal_active_sync_event;
  // WM_FOLDERRENAMED: the folder found again by its GUID.
  std::function<void(TMainForm&, TPwdFolder& folder, bool new_folder)> store_folder_name;
  // WM_FILESDROPPED: a new record in the folder (record nullptr) or the record, with the files.
  std::function<void(TMainForm&, TPwdFolder& folder, TPwdPassword* record,
                     const std::vector<std::string>& files)>
      edit_record_with_files;
  // WM_SAVECOLUMNS.
  std::function<void(TMainForm&)> store_column_layout;
  // WM_SHOWDESCRPANEL.
  std::function<void(TMainForm&)> show_description_panel;
  // The diagnostic hot key: the log of the main timer (nullptr while there is none) and the
  // state that the dump shows.
  std::function<std::vector<std::string>*()> diagnostic_log;
  std::function<uint32_t()> inactive_start;
  std::function<bool()> need_close_bases;
  std::function<bool(const TPwdBase&)> need_to_close;
};

// The steps of the run; set while the program starts and called by the main window's messages
// on the GUI thread, the only one that may touch them.
MainFormMessageSteps& MainFormMessageSeams();

// The start-up work after the main window is up: the action states; the waiting messages
// (the window paints) unless KeepRunningMode; the scan of the database folders and the tree;
// the expired-records report unless KeepRunningMode; KeepRunningMode cleared; the export for
// the mobile device when the run was started for it.
void RunDeferredStart(TMainForm& mf, const MainFormMessageSteps& steps);

// The main window's own messages and the system messages it handles; true when handled (only
// a clear of the clipboard that emptied it is).
bool MainFormCustomMessage(TMainForm& mf, gui::Message& message);
// The main window's message event: MainFormCustomMessage, then the diagnostic hot key.
bool MainFormMessage(TMainForm& mf, gui::Message& message);

// The dump of the diagnostic hot key, appended to `log`.
void AppendDiagnosticDump(std::vector<std::string>& log, const MainFormMessageSteps& steps);

// Makes MainFormMessage the main window's message event. The entry it replaces (the databases
// view's start) becomes the deferred start's scan-and-fill step and still gets every message
// that the main window does not handle itself.
void InstallMainFormMessageHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
