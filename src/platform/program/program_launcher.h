#pragma once

#include <string>

namespace pelorin {

// The program starts through a launcher of its own name: `pelorin` loads nothing but the C
// library and executes the program file beside it, `pelorin.bin`, with every symbol bound at
// load (ExecWithSymbolsBound), so the libraries are loaded once rather than a second time by a
// new start of the program itself.
inline constexpr char kLaunchedProgramSuffix[] = ".bin";

// The launcher of `program_file` when it is one started that way ("<path>.bin" beside an
// executable regular file "<path>"); otherwise `program_file` itself. The program goes by its
// launcher's name: its settings file, language files and help sit beside the launcher and are
// named after it, and a program path stored for a later start names the launcher.
std::string LauncherOf(const std::string& program_file);

}  // namespace pelorin
