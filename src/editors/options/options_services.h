#pragma once

#include "gui/services/integration_services.h"
#include "gui/services/shell_services.h"

namespace pelorin {

// The shell and the integration as the Options dialog reaches them: the implementation in the
// registry, else one that answers like a missing service (no databases, no browsers, changes
// refused with a message). GUI thread only.
gui::ShellServices& OptionsShell();
gui::IntegrationServices& OptionsIntegration();

}  // namespace pelorin
