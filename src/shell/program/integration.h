#pragma once

#include "gui/services/integration_services.h"

namespace pelorin::shell {

// The integration services of the program: the registered implementation, or the bodies the
// program has without the browser-side modules when none is registered. Only the GUI thread may
// call this.
gui::IntegrationServices& Integration();

}  // namespace pelorin::shell
