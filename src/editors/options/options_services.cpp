/*
 * Looks up the shell and the integration in the service registry on each call, and hands out a
 * shared static default object while the entry is null.
 */
#include "editors/options/options_services.h"

#include "gui/services/service_registry.h"

namespace pelorin {

gui::ShellServices& OptionsShell() {
  static gui::ShellServices missing;
  gui::ShellServices* shell = gui::Services().shell;
  return shell != nullptr ? *shell : missing;
}

gui::IntegrationServices& OptionsIntegration() {
  static gui::IntegrationServices missing;
  gui::IntegrationServices* integration = gui::Services().integration;
  return integration != nullptr ? *integration : missing;
}

}  // namespace pelorin
