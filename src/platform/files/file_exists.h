#pragma once

#include <string>

namespace pelorin {

// True when something other than a folder stands at `path` (a link counts as what it leads
// to); false for an empty path, a missing one, a folder and a path that cannot be looked at.
bool FileExists(const std::string& path);

}  // namespace pelorin
