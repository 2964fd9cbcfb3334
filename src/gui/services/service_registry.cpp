#include "gui/services/service_registry.h"

namespace pelorin::gui {

ServiceRegistry& Services() {
  static ServiceRegistry registry;
  return registry;
}

}  // namespace pelorin::gui
