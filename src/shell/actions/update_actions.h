#pragma once

namespace pelorin::shell {

class TMainForm;

// Sets the enabled and visible state of every action and menu item of the main window from the
// current state; runs whenever the loop goes idle, so it changes only what differs.
void UpdateActions(TMainForm& mf);

}  // namespace pelorin::shell
