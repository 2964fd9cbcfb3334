/*
 * Creates uniquely named temporary files and tells whether one is still being written.
 * CreateTempFile opens the file, locks one marker byte and keeps a duplicate descriptor that
 * carries the lock; TempFileUseOf probes the same byte. A non-empty path is what makes Remove, and
 * through it the destructor and move assignment, unlink the file.
 */
#include "platform/files/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/file_share.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

// The in-use mark: an exclusive lock of one byte beyond the share-mode and turn markers.
constexpr off_t kInUseMark = kFileMarkerBase + 16;

struct flock InUseMark() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kInUseMark;
  lock.l_len = 1;
  return lock;
}

void MarkInUse(int fd) {
  struct flock lock = InUseMark();
  // A file system without locks leaves the file unmarked; the cleaners then cannot tell and
  // leave it alone (TempFileUse::Unknown).
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
  }
}

}  // namespace

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)), mark_(std::move(other.mark_)) {
  // A moved-from string may keep its text, and a path left here would make the other object's
  // destructor unlink the file this one now owns.
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::move(other.fd_);
    mark_ = std::move(other.mark_);
  }
  return *this;
}

TempFile::~TempFile() { Remove(); }

void TempFile::Remove() noexcept {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    path_.clear();
  }
  fd_.Reset();
  mark_.Reset();
}

TempFile CreateTempFile(const std::string& folder, const std::string& prefix,
                        const std::string& suffix) {
  std::string pattern = folder.empty() ? std::string(".") : folder;
  if (pattern.back() != '/') pattern.push_back('/');
  pattern.append(prefix);
  pattern.append("XXXXXX");
  pattern.append(suffix);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) ThrowLastSystemError("Cannot create a temporary file in " + folder);
  TempFile file;
  file.fd_.Reset(fd);
  file.path_.assign(name.data());
  MarkInUse(fd);
  // The duplicate shares the open file description and so the lock, which therefore outlasts the
  // closing of fd_. If duplicating fails, the destructor of `file` removes the new file.
  file.mark_.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!file.mark_.IsOpen()) ThrowLastSystemError("Cannot create a temporary file in " + folder);
  return file;
}

TempFileUse TempFileUseOf(int fd) {
  struct flock lock = InUseMark();
  while (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    if (errno != EINTR) return TempFileUse::Unknown;
  }
  // F_OFD_GETLK sets F_UNLCK when the lock could be placed. Locks of one open file description do
  // not conflict, so asking through a TempFile's own descriptor answers Unused.
  return lock.l_type == F_UNLCK ? TempFileUse::Unused : TempFileUse::InUse;
}

}  // namespace pelorin
