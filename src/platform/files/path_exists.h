#pragma once

#include <string>

namespace pelorin {

// Whether a link at the end of the path is looked at itself or at what it leads to.
enum class Links { Follow, DoNotFollow };

// What a path that cannot be looked at (no permission, a file where a folder should be, a
// loop of links) counts as; only "no such entry" always means missing.
enum class LookupFailure { CountsAsMissing, CountsAsPresent };

// True when anything stands at `path`. With Links::DoNotFollow a dangling link counts as
// there; with Links::Follow only when it leads to something. An empty path is missing.
[[nodiscard]] bool PathExists(const std::string& path, Links links,
                              LookupFailure failure = LookupFailure::CountsAsMissing);

// True when a folder, or a link leading to one, stands at `path`.
[[nodiscard]] bool FolderExists(const std::string& path);

// True when a regular file, or a link leading to one, stands at `path`.
[[nodiscard]] bool IsRegularFile(const std::string& path);

}  // namespace pelorin
