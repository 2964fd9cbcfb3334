#pragma once

#include <optional>
#include <string>

#include "gui/services/integration_services.h"

namespace pelorin::autorun {

// The current user's run-at-logon entry of the program.
inline constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunValue[] = "Ostrevan";

// What the hook does when the autorun entry changes.
enum class HookChoice { kInProcess = 0, kGlobal = 1 };

// Writes the run value (the quoted program path, then " /hook" for the global hook and
// " /check" for the check at logon; deleted without either) and, for hook_mode 0 or 1,
// switches the hook library between its in-process and its global form through `hooks`;
// keep_local keeps the in-process hook from being started. Nothing happens when the run key
// cannot be opened. The desktop's own autostart entry follows the value.
void SetAutorun(gui::IntegrationServices& hooks, int hook_mode, int check_mode, bool keep_local);

// The run value as stored; empty when there is none (or it is not a text); nothing when the run
// key does not exist.
std::optional<std::string> AutorunEntry();

// Installs (or removes) the integration in every browser `services` detects, whatever state
// was detected; files that cannot be deleted are passed over. Errors are shown to the user
// (those of the detection too, after which nothing is changed).
void InstallBrowserIntegration(gui::IntegrationServices& services, bool install);
// Removes and installs again where this copy's integration is present; browsers integrated by
// another copy of the program are left alone.
void UpdateBrowserIntegration(gui::IntegrationServices& services);

}  // namespace pelorin::autorun
