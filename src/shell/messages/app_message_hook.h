#pragma once

#include <string>

#include "gui/messages.h"

namespace pelorin::shell {

class TMainForm;

// The application's message hook: it sees every message to a window of the program before that
// window does, and carries the messages by which the running program is shown, hidden and ended
// and through which a second instance hands it work. True when the message was handled here (its
// result goes back to a sender).
bool AppMessageHook(TMainForm* main_form, gui::Message& message);

// The block of WM_ADDDATA and WM_SYNCDATA: wparam points to one. For WM_ADDDATA it holds the
// options text, a NUL, the record text and a NUL; for WM_SYNCDATA the options text and a NUL.
// lparam 1: the block came from a second instance and stays the sender's; lparam 0: the program
// posted it to itself for a run made only for this command, and the hook deletes it.
struct RemoteCommandBlock {
  std::string bytes;
};

}  // namespace pelorin::shell
