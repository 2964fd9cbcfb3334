#pragma once

namespace pelorin::shell {

struct MainFormHandlers;

// The storing of the window's layout when it goes (SaveMainFormLayout). The command states
// after every batch of messages (UpdateActions) are the first handler of that event, which the
// wiring sets before the parts that wrap it.
void InstallActionStateHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
