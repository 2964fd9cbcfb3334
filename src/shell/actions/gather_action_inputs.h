#pragma once

#include "shell/actions/action_inputs.h"

namespace pelorin {
class TPwdPassword;
}

namespace pelorin::shell {

class TMainForm;

// Reads the inputs of the command states from the main window, the databases, the handler
// table and the shell: a few rights tests, one walk over the known databases and one over the
// field-copy actions.
[[nodiscard]] ActionInputs GatherActionInputs(TMainForm& main_form);

// The record of the first selected row of the record list, or nullptr.
TPwdPassword* SelectedRecord(TMainForm& main_form);

}  // namespace pelorin::shell
