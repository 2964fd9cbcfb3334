#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/text_time/date_time.h"

namespace pelorin {
class TPwdBase;
}
namespace pelorin::gui {
struct Message;
}

namespace pelorin::shell {

class TMainForm;

// What the main window's 500 ms timer keeps between ticks.
struct TMainTimerState {
  // Tick of the last user input (and of the last change of the options).
  uint32_t FInactiveStart = 0;
  // Close every open database on the next tick (minimising with "CloseDbsOnMinimize").
  bool FNeedCloseBases = false;
  // A tick is running (it may be inside a dialog or a save).
  bool InTick = false;
  // The last lines of the timer's own log, at most 20.
  std::deque<std::string> DiagnosticLog;
  // The day of the last expired-records check.
  TDateTime ExpiryCheckDay = 0;
};
// The main timer's state of the run; the timer ticks on the GUI thread, the only one that may
// touch it.
TMainTimerState& MainTimerState();

inline constexpr size_t kDiagnosticLogLines = 20;

// Renews FInactiveStart for a message that is user input: keys, mouse in and outside the
// client area, and the notifications that come of input.
void NoteUserActivity(const gui::Message& message);

// The inactivity after which an open database closes: the program's AutoCloseTimeout, or the
// database's own rule (its own seconds, at least 3 s, or never); 0 means never.
uint32_t DatabaseAutoCloseTimeout(const TPwdBase& db, uint32_t global_timeout);

// Seams of the neighbours the tick calls: the report of expired records (its own work updates
// ExpiryCheckDay) and the folder-change check (the entry that was there before).
std::function<void(TMainForm&)>& ReportExpiredRecordsHandler();

// One tick: the log line, `check_folder_changes`, then (unless a tick is running) the pending
// closes, the date change and the inactivity marks. A database found idle is marked on one tick
// (its dialogs are ended when it is on view) and saved and closed on the next, only while the
// automatic-refresh lock is free.
void MainTimerTick(TMainForm& mf, const std::function<void(TMainForm&)>& check_folder_changes);

}  // namespace pelorin::shell
