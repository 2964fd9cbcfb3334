#include "shell/actions/update_actions.h"

namespace pelorin::shell {

// Placeholder until the action states are computed.
void UpdateActions(TMainForm&) {}

}  // namespace pelorin::shell
