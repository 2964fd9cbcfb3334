#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pelorin::shell {

class AppLifecycle;

// The whole run of the program. `command` is what the run is for (0 the normal start, with
// `param` pointing to the program's path as a NUL-terminated text; 1 to 3 the service
// commands; 4 nothing); `parameters` are the command-line parameters after the program name.
// When another instance of the user runs, the command is handed to it and the result is its
// reply (-1 when there is none); otherwise the program runs until it quits and the result is
// its exit code. An exception that escapes the start is shown and ends the run.
int32_t RunApp(int32_t command, intptr_t param, std::span<const std::string> parameters,
               AppLifecycle& steps);
int32_t RunApp(int32_t command, intptr_t param, std::span<const std::string> parameters);

}  // namespace pelorin::shell
