#pragma once

#include <sys/types.h>

#include <string>

#include "platform/files/file_exists.h"

// The file helpers of the browser integration. Every path here is used as a path only: none of
// them goes through a shell.
namespace pelorin::browsers {

// The long form of a path. File names have no short (8.3) aliases here, so the path already is
// its long form and comes back unchanged.
std::string GetLongFileName(const std::string& path);
// What the short form of a path stood for: the file's own identity, its canonical path; empty
// when the file does not exist. Two names of one file (a link, "..") give the same text.
std::string FileIdentity(const std::string& path);

// The whole file as bytes; a file that does not exist gives an empty text. A file that exists
// but cannot be read, or is larger than the cap, throws.
std::string ReadTextFile(const std::string& file);
// The mode of a file the integration writes for a browser (WriteTextFile): the browser reads it,
// and it holds nothing secret.
inline constexpr mode_t kBrowserFileMode = 0644;

// The path with one "/" at its end.
std::string WithSlash(const std::string& path);
// The folder of a file path with "/" at its end; empty for a path without a folder.
std::string FolderWithSlash(const std::string& path);

// The write test of a browser's folder: a file of this name can be made there (and is removed
// again).
bool CanCreateFileIn(const std::string& folder, const std::string& name);
// Sets the file's modification time to now, making it when missing; failures are ignored.
void TouchFile(const std::string& path);
// Removes a file that may not be there; failures are ignored.
void RemoveFileQuietly(const std::string& path);
// Removes an empty folder; failures (a folder still holding files) are ignored.
void RemoveFolderQuietly(const std::string& path);

}  // namespace pelorin::browsers
