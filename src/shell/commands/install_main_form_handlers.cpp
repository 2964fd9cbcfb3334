/*
 * Installs nothing: the body is empty, so calling it changes no handler.
 */
#include "shell/commands/main_form_handlers.h"

namespace pelorin::shell {

void InstallMainFormHandlers() {}

}  // namespace pelorin::shell
