#include "shell/commands/remote_commands.h"

#include <exception>

#include "crypto/exception.h"
#include "gui/message_box.h"
#include "gui/resource_strings.h"
#include "gui/wait_cursor.h"

namespace pelorin::shell {

namespace {

// Runs a command's body the way both commands end: an error is shown, and the command failed.
template <class F>
bool RunRemoteCommand(F&& body) {
  try {
    return body();
  } catch (...) {
    ResetWait();
    ShowError(std::string(), std::current_exception());
    return false;
  }
}

}  // namespace

// The record editing and database opening these commands need are not part of the program yet;
// until they are, each command says so and reports that nothing was done.
bool AddDataCommand(TMainForm* /*main_form*/, const std::string& /*options*/,
                    const std::string& /*record_text*/) {
  return RunRemoteCommand([]() -> bool {
    throw Exception(LoadResString("Adding records from the command line is not available yet."));
  });
}

bool SyncCommand(TMainForm* /*main_form*/, const std::string& /*options*/) {
  return RunRemoteCommand([]() -> bool {
    throw Exception(LoadResString("Synchronizing from the command line is not available yet."));
  });
}

}  // namespace pelorin::shell
