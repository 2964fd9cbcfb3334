/*
 * Holds the run's single ShellState, built on the first call.
 */
#include "shell/program/shell_state.h"

namespace pelorin::shell {

ShellState& ShellRunState() {
  static ShellState state;
  return state;
}

}  // namespace pelorin::shell
