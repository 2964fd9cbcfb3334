#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/guid.h"
#include "platform/text_time/date_time.h"

namespace pelorin {
class TPwdFolder;
}  // namespace pelorin

namespace pelorin::shell {

// What the parts of the shell leave for each other between two messages of the run. Every part
// that reads or writes it (the start, the main window's messages, timers and commands, the
// record window, printing, the browser-side requests) runs on the GUI thread: no other thread
// may touch this object.
struct ShellState {
  // Whether this run keeps running after an automatic command (set from the setting
  // "KeepRunning" for a command started with "AutoAction", or by "activesync:init").
  bool KeepRunningMode = false;
  // The program was started for the mobile-device host ("activesync:init").
  bool ActiveSyncRequested = false;
  // The mobile-device host has the program in ActiveSync mode (set by the export of the database
  // list for the host; a minimise then goes to the tray).
  bool ActiveSyncActive = false;

  // While a browser request is served: AllFormsHidden is true from HideAllForms until the
  // restore; AppWasHidden tells whether the application window was hidden already then.
  bool AllFormsHidden = false;
  bool AppWasHidden = false;
  // The message number of "Kestrix_HookAction" once registered (0 before; see
  // GetHookActionMessage).
  uint32_t HookActionMessage = 0;
  // The browser window of the last browser-side request (0 for none).
  intptr_t HookTargetWindow = 0;

  // True while a record's values are laid out for the record window or stored back from it: the
  // record list then supplies no row texts (they would use the same field objects).
  bool RecordValuesBusy = false;
  // The whole day of the last ReportExpiredRecords; the main timer reports again after midnight.
  TDateTime ExpiredCheckDate = 0;
  // The folder whose records a print is collecting: the record filter of the print accepts the
  // records that lie directly in it.
  TPwdFolder* PrintFilterFolder = nullptr;
  // The record whose web address was last opened from the record list (the null GUID before).
  TGuid LastUrlRecordGuid{};

  // Tick of the last change in the database folders not yet shown (0: none). The main timer
  // sets it from the folder watches; the program's own saves and locks take their own change
  // out of it again.
  uint32_t LastChangeTick = 0;
  // Folders (as stored in DatabaseFolders) whose file search failed after more than 5000 ms;
  // they are neither scanned nor watched until the list is emptied.
  std::vector<std::string> SlowFolders;
  // GUIDs of the items whose nodes were expanded (and of open databases) before a rebuild of
  // the tree; read by the fill, emptied after it.
  std::vector<TGuid> ExpandedGuids;
};

// The shell's state of the run (GUI thread only, see above).
ShellState& ShellRunState();

}  // namespace pelorin::shell
