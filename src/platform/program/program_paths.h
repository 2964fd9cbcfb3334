#pragma once

#include <string>

namespace pelorin {

// The program's own file names. `ModuleFileName` is the full file name of the running program
// (from /proc/self/exe unless set; the launcher when it started the running file,
// see program_launcher.h); `ProgramPath` is the path the program was started as (set by
// the program entry, else the module file name). The folder of the module holds the portable
// settings file and the companion files; it is what "%APP%" stands for in stored paths.
std::string ModuleFileName();
void SetModuleFileName(const std::string& file_name);
std::string ProgramPath();
void SetProgramPath(const std::string& path);
// Folder of ModuleFileName without a trailing separator ("/" stays "/").
std::string ProgramFolder();

}  // namespace pelorin
