#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelorin {

// The mobile-device host's entry: sets the program up (AppStartup), shows the synchronisation
// settings dialog, tears the program down again (AppShutdown, also when an error passes) and
// answers whether the user confirmed with OK. `host_window` is the host's top-level window (0:
// none): the dialog stays above it, centred on it. (A window of another program cannot be
// disabled from here; the host keeps its window from taking input while it waits.)
[[nodiscard]] bool ActiveSyncSetup(uintptr_t host_window);

// The host reaches the entry by starting the program with "/ActiveSyncSetup" (or
// "-ActiveSyncSetup"), optionally followed by ":" and its window's id (decimal, or hexadecimal
// after "0x"), as the only parameter. The window id when the parameters are that command (0 for
// none or an id that does not read), nothing otherwise.
std::optional<uintptr_t> ActiveSyncSetupSwitch(std::span<const std::string> parameters);

// Runs the entry when the parameters ask for it: the exit code (0 OK, 1 otherwise), else
// nothing (the program runs as usual).
std::optional<int> RunActiveSyncSetupSwitch(std::span<const std::string> parameters);

}  // namespace pelorin
