#pragma once

#include <optional>
#include <string>

namespace pelorin::autorun {

// The desktop's run-at-logon entry of the program: "pelorin.desktop" in the autostart folder of
// the user's configuration ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). It starts
// what the registry's run value names, so that the choice takes effect on this desktop.
std::string AutostartFile();
// Writes the entry for the program path with these switches (" /hook /check" or part of it);
// a path that the entry's command line cannot hold (control characters) writes nothing.
void WriteAutostartEntry(const std::string& program_path, const std::string& switches);
// Removes the entry; nothing when there is none.
void RemoveAutostartEntry();
// The Exec line's command for a program path and its switches: the path quoted by the desktop
// entry rules; nothing when it cannot be held.
std::optional<std::string> AutostartCommand(const std::string& program_path,
                                            const std::string& switches);

}  // namespace pelorin::autorun
