#pragma once

#include <cstdint>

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
};

// The shell's state of the run.
ShellState& ShellRunState();

}  // namespace pelorin::shell
