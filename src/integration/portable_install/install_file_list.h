#pragma once

#include <string>
#include <vector>

#include "integration/portable_install/install_copy.h"

namespace pelorin {

struct InstallOptions;

// What the program folder gives the install besides the databases.
struct ProgramFiles {
  // The program file as it runs (the launcher when one started it) and the folder of the
  // companion files.
  std::string module_file;
  std::string program_folder;
  // The language pack of the interface language, when that is not the built-in one: its file
  // and its abbreviation ("DEU"); both empty for the built-in language.
  std::string language_file;
  std::string language_ext;
};

// The program as it runs here: the launcher under the name the portable copy goes by and the
// program file it starts beside it. With "Pelorin.ini" beside it the copy keeps its settings
// there.
inline constexpr char kPortableProgramName[] = "pelorin";

// The files to copy, in install order: the program (the launcher "pelorin" and the program file
// "pelorin.bin" when the launcher started it), "RaDude.dll", the browser-integration files and
// the "mozilla" folder (with install_integration; each when it exists), the report templates of
// "Reports/Passwords" and "Reports/ChangesLog" (with install_reports) and the language pack.
// A missing language pack stays in the list so that its copy fails.
std::vector<InstallFile> PlanInstallFiles(const InstallOptions& options,
                                          const ProgramFiles& program);

// The program files of this run (ModuleFileName, its folder and the interface language).
ProgramFiles CurrentProgramFiles();

}  // namespace pelorin
