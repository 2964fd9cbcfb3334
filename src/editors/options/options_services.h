#pragma once

#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin {

// The shell and the integration as the Options dialog reaches them: the implementation in the
// registry, else one that answers like a missing service (no databases, no browsers, changes
// refused with a message).
inline gui::ShellServices& OptionsShell() {
  static gui::ShellServices missing;
  gui::ShellServices* shell = gui::Services().shell;
  return shell != nullptr ? *shell : missing;
}

inline gui::IntegrationServices& OptionsIntegration() {
  static gui::IntegrationServices missing;
  gui::IntegrationServices* integration = gui::Services().integration;
  return integration != nullptr ? *integration : missing;
}

}  // namespace pelorin
