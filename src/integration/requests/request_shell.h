#pragma once

#include "gui/services/shell_services.h"

namespace pelorin {

// The shell as the browser requests reach it: the registered one, else the service's own
// answers for a program without a shell (nothing hidden, nothing shown). Requests are served on
// the GUI thread, the only one that may call this.
gui::ShellServices& RequestShell();

}  // namespace pelorin
