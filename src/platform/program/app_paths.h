#pragma once

#include <string>

namespace pelorin {

// "%APP%" in a stored path stands for the program's folder (ProgramFolder), so that a copy of
// the program on a removable drive keeps finding its databases. Stored paths may come from a
// portable copy made on Windows and use "\" between their parts.
inline constexpr const char kAppPathMacro[] = "%APP%";

// Replaces the first "%APP%" (exact letter case) with the program folder and turns every "\"
// into "/" (the stored form may use either separator). Other text is unchanged.
std::string ExpandAppPath(const std::string& path);
// A path inside the program folder becomes "%APP%" followed by "\" and the rest with "\"
// between its parts (the form a Windows copy reads); the folder itself becomes "%APP%". Other
// paths come back unchanged, less one trailing separator. On Linux file names are case-
// sensitive, so the folder is compared with its exact case, and only as the path's beginning.
std::string CollapseAppPath(const std::string& path);
// Same with an explicit program folder (for tests and callers that know it).
std::string ExpandAppPath(const std::string& path, const std::string& program_folder);
std::string CollapseAppPath(const std::string& path, const std::string& program_folder);

}  // namespace pelorin
