/*
 * Looks the shell up on each call, so one registered later takes over from the static fallback.
 */
#include "integration/requests/request_shell.h"

#include "gui/services/service_registry.h"

namespace pelorin {

gui::ShellServices& RequestShell() {
  static gui::ShellServices missing;
  gui::ShellServices* shell = gui::Services().shell;
  return shell != nullptr ? *shell : missing;
}

}  // namespace pelorin
