#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/application/messages.h"

namespace pelorin::shell {

class TMainForm;

// The application's message hook: it sees every message to a window of the program before that
// window does. It stamps the time of the last user input into the main window, carries the
// messages by which the running program is shown, hidden and ended and through which a second
// instance, the mobile-device host and the browser side hand it work, and runs "add" and "sync".
// True when the message was handled here (its result goes back to a sender).
//
// Only bytes cross from another process: the instance socket admits the restore, mobile-device
// and browser-side messages without data and "add"/"sync" as WM_COPYDATA blocks (from peers of
// this user only). Messages that carry pointers (WM_ADDDATA/WM_SYNCDATA with lparam 0,
// WM_SHOWMESSAGEANDQUIT) are only ever posted by this process to itself.
bool AppMessageHook(TMainForm* main_form, gui::Message& message);

// The block of WM_ADDDATA and WM_SYNCDATA: wparam points to one. For WM_ADDDATA it holds the
// options text, a NUL, the record text and a NUL; for WM_SYNCDATA the options text and a NUL.
// lparam 1: the block came from a second instance and stays the sender's; lparam 0: the program
// posted it to itself for a run made only for this command, and the hook deletes it.
struct RemoteCommandBlock {
  std::string bytes;
};

// WM_SHOWMESSAGEANDQUIT: wparam points to one, posted by the program to itself; the hook shows
// the text with the error icon, deletes the object and ends the run with exit code 1.
struct ShowMessageAndQuitText {
  std::string text;
};

// Minimises the application as the user's minimise would (with the tray settings this returns it
// to the tray).
void MinimizeApp();

// The export of the database list for the mobile-device host (WM_ACTIVESYNC 0); empty until the
// mobile-device support sets it.
std::function<void()>& ExportActiveSyncList();

}  // namespace pelorin::shell
