#pragma once

#include <string_view>

namespace pelorin::shell {

// Hands the installer's options over to the user's settings: a machine-wide "InstOptions" that
// differs from the user's stored one is stored, and with bit 2 set the browser integration is
// installed once; otherwise a program that ran before (its main window has a stored layout)
// renews an integration of an older version. The program under its own file name ("pelorin")
// reads nothing: only a renamed, installer-made copy has options to take over.
void ApplyInstallerOptions();

// Removes an autorun entry that would start the program with no switch at all, which the program
// no longer writes; an entry with a switch after the quoted path, or one not quoted, stays.
void CleanUpAutorun();
// The rule on its own: true when `value` should be deleted.
bool IsStaleAutorunValue(std::string_view value);

inline constexpr const char kAutorunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char kAutorunValueName[] = "Ostrevan";

}  // namespace pelorin::shell
