/*
 * Small file helpers that differ in how they treat failure. Reading throws on everything but a
 * missing file, because its callers act on the content, while the write probe answers with false
 * and the touch and remove helpers stay silent. The path helpers work on text alone, except
 * FileIdentity, which asks the file system and resolves links.
 */
#include "integration/browsers/browser_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gui/languages/resource_strings.h"
#include "platform/files/checked_io.h"
#include "platform/files/path_exists.h"
#include "platform/system/system_error.h"

namespace pelorin::browsers {

namespace {

// Registration files and scripts are small; a larger one is not one of them.
constexpr size_t kMaxTextFileSize = size_t{64} << 20;

}  // namespace

std::string GetLongFileName(const std::string& path) { return path; }

std::string FileIdentity(const std::string& path) {
  if (path.empty()) return {};
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  // The error_code overload keeps a missing or unreachable file from throwing; it gets the empty
  // identity, which equals that of any other such file.
  return error ? std::string() : canonical.string();
}

std::string ReadTextFile(const std::string& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    // Only a missing file reads as empty. A refused permission throws, so that an unreadable
    // script is not mistaken for an absent one.
    if (errno == ENOENT) return {};
    ThrowLastSystemError(FormatText("Cannot open file \"%s\".", {file}));
  }
  bool truncated = false;
  std::string text = ReadAll(fd.Get(), file, kMaxTextFileSize, &truncated);
  // A cut-off text is rejected as a whole, since a caller could not tell it from a complete file.
  if (truncated) {
    throw Exception(FormatText("The file \"%s\" is too large.", {file}));
  }
  return text;
}

std::string WithSlash(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + "/";
}

std::string FolderWithSlash(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool CanCreateFileIn(const std::string& folder, const std::string& name) {
  const std::string path = WithSlash(folder) + name;
  // A link planted under the test name is not followed.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

void TouchFile(const std::string& path) {
  // Without O_TRUNC an existing file keeps its content; only its times change.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ::futimens(fd, nullptr);
  ::close(fd);
}

void RemoveFileQuietly(const std::string& path) { ::unlink(path.c_str()); }

void RemoveFolderQuietly(const std::string& path) { ::rmdir(path.c_str()); }

}  // namespace pelorin::browsers
