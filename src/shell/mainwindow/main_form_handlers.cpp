#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

MainFormHandlers& Handlers() {
  static MainFormHandlers handlers;
  return handlers;
}

bool HasCommand(Command command) {
  return static_cast<bool>(Handlers().commands[static_cast<size_t>(command)]);
}

void RunCommand(TMainForm& main_form, Command command) {
  // A copy: the command may replace its own entry while it runs.
  const MainFormHandlers::FormHandler handler = Handlers().commands[static_cast<size_t>(command)];
  if (handler) {
    handler(main_form);
  }
}

}  // namespace pelorin::shell
