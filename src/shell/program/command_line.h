#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::shell {

// The commands of a program run: the normal start, the service commands, the keyword commands
// and the window messages a second instance hands to the first.
namespace command {
inline constexpr int32_t kNormalStart = 0;
inline constexpr int32_t kRefreshDatabases = 1;
inline constexpr int32_t kWriteAutorun = 2;
inline constexpr int32_t kRemoveAutorun = 3;
inline constexpr int32_t kNothing = 4;
inline constexpr int32_t kActiveSync = 2038;  // WM_ACTIVESYNC
inline constexpr int32_t kAddData = 2124;     // WM_ADDDATA
inline constexpr int32_t kSyncData = 2125;    // WM_SYNCDATA
inline constexpr int32_t kSaveForm = 0x8001;  // WM_SAVEFORM
inline constexpr int32_t kFillForm = 0x8002;  // WM_FILLFORM
inline constexpr int32_t kGenPwd = 0x8003;    // WM_GENPWD
inline constexpr int32_t kOpenApp = 0x8004;   // CMD_OPENAPP
}  // namespace command

// The keywords of the command line, in table order: keyword k (1-based) is command 0x8000 + k.
inline constexpr std::string_view kCommandKeywords[] = {"SaveForm", "FillForm", "GenPwd",
                                                        "OpenVornak"};
inline constexpr std::string_view kAutoActionSwitch = "AutoAction";

// What the scan of the command line found.
struct CommandLineScan {
  int32_t command = command::kNormalStart;
  bool auto_action = false;
  // Every parameter that was neither a keyword nor "AutoAction", without its one leading "-" or
  // "/", joined with CR LF. Switch parameters with their values stay in it.
  std::string rest;
};

// Scans the parameters (without the program name): a keyword sets the command (the last one
// wins), "AutoAction" sets the flag, anything else non-empty goes to `rest`. `command` is the
// command the run was started with.
CommandLineScan ScanCommandLine(std::span<const std::string> parameters, int32_t command);

// The value of the first switch ("-" or "/" then `name`, compared as a prefix, case ignored):
// the rest of the parameter, trimmed, one leading ":" removed, then unquoted when it begins with
// a double quote. False (and an empty value) when no parameter is that switch.
bool GetSwitchValue(std::span<const std::string> parameters, std::string_view name,
                    std::string& value);

// Unquotes a double-quoted text: a doubled quote inside stands for one, text after the closing
// quote is dropped. A text that does not begin with a quote, or whose quote is never closed, is
// returned as it is.
std::string StripQuotes(std::string_view text);

// Trims blanks and control characters (everything up to U+0020) at both ends.
std::string_view TrimControls(std::string_view text);

}  // namespace pelorin::shell
