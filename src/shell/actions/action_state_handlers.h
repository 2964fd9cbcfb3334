#pragma once

namespace pelorin::shell {

struct MainFormHandlers;

// The command states after every batch of messages (UpdateActions), the toolbar's copy
// button, which runs the field-copy action the states chose, and the storing of the window's
// layout when it goes (SaveMainFormLayout).
void InstallActionStateHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
