#pragma once

namespace pelorin::shell {

class TMainForm;

// The action states while nothing better computes them: an action is enabled when its command
// has a body, and a numbered action (field copy, attachment entry) is shown once it has a
// caption.
void UpdateActionsFromCommands(TMainForm& main_form);

}  // namespace pelorin::shell
