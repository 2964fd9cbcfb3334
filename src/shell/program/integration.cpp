/*
 * Asks the registry again on every call, so a later registration takes effect; until then one
 * static object answers.
 */
#include "shell/program/integration.h"

#include "gui/services/service_registry.h"

namespace pelorin::shell {

gui::IntegrationServices& Integration() {
  static gui::IntegrationServices without_modules;
  gui::IntegrationServices* registered = gui::Services().integration;
  return registered != nullptr ? *registered : without_modules;
}

}  // namespace pelorin::shell
