/*
 * Null-checks the main form before its tree, so it works without either.
 */
#include "shell/startup/main_window_query.h"

#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

bool MainWindowHasTree() { return MainForm() != nullptr && MainForm()->Ui().Tree != nullptr; }

}  // namespace pelorin::shell
