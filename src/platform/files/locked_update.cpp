#include "platform/files/locked_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/checked_io.h"

namespace pelorin {

namespace {

void LockWhole(int fd, const std::string& path) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
    if (errno != EINTR) ThrowLastSystemError("Cannot lock " + path);
  }
}

}  // namespace

std::string UpdateFileLocked(const std::string& path, size_t limit,
                             const std::function<bool(std::string& content)>& update,
                             const SafeSaveOptions& options) {
  for (;;) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, options.mode));
    if (!fd.IsOpen()) ThrowLastSystemError("Cannot open " + path);
    LockWhole(fd.Get(), path);
    // A writer before us may have renamed a new file over the one we locked: then the lock
    // protects nothing and we start again on the file that is there now.
    struct stat locked, current;
    if (::fstat(fd.Get(), &locked) != 0) ThrowLastSystemError("Cannot read " + path);
    if (::stat(path.c_str(), &current) != 0) {
      if (errno == ENOENT) continue;
      ThrowLastSystemError("Cannot read " + path);
    }
    if (locked.st_dev != current.st_dev || locked.st_ino != current.st_ino) continue;

    bool truncated = false;
    std::string content = ReadAll(fd.Get(), path, limit, &truncated);
    if (truncated) throw SystemError("Cannot change " + path + ", it is too large", EFBIG);
    if (update(content)) SaveFileSafely(path, content, options);
    return content;  // the lock goes with the descriptor
  }
}

std::string ReadFileIfExists(const std::string& path, size_t limit, bool* truncated) {
  if (truncated) *truncated = false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    ThrowLastSystemError("Cannot open " + path);
  }
  return ReadAll(fd.Get(), path, limit, truncated);
}

}  // namespace pelorin
