/*
 * Holds the process-wide service slots and shared run state as function-local statics, each built
 * on first call, whatever the order of static initialisation.
 */
#include "gui/services/service_registry.h"

#include <string>

#include "crypto/exception.h"
#include "gui/services/shared_state.h"

namespace pelorin::gui {

ServiceRegistry& Services() {
  static ServiceRegistry registry;
  return registry;
}

SharedState& SharedRunState() {
  static SharedState state;
  return state;
}

void RaiseServiceMissing(const char* name) {
  throw Exception(std::string("The service '") + name + "' is not available.");
}

}  // namespace pelorin::gui
