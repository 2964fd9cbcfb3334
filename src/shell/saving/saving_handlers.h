#pragma once

namespace pelorin::shell {

struct MainFormHandlers;

// "Save", "Save all" and "Close", the options applied when the window is built, the activity
// stamp, and the main timer's closing of idle databases around the folder check already there.
void InstallSavingHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
