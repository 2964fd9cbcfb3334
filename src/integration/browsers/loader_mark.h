#pragma once

#include <optional>
#include <string>

namespace pelorin::browsers {

// Which copy of the program an installed extension belongs to, by the LoaderExe line of the
// overlay script in `folder` (ending with "/").
enum class LoaderOwner {
  kNone = 0,       // no script, or no LoaderExe line in it
  kThisCopy = 1,   // it names this program (ignoring case)
  kOtherCopy = 2,  // it names another program
};
LoaderOwner IsSameLoader(const std::string& folder);
// The program path a script's LoaderExe line names (its doubled backslashes undone); nothing
// without such a line.
std::optional<std::string> LoaderPathIn(const std::string& script);

// The program path as the script's string holds it: every backslash doubled.
std::string DoubleBackslashes(const std::string& path);
// The script with the program path written after the first LoaderExe mark; unchanged when the
// mark is absent.
std::string WithLoaderPath(std::string script, const std::string& program_path);

}  // namespace pelorin::browsers
