#include "database/file/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pelorin {

namespace {

// How often one attempt follows a lock file that was deleted or replaced under it.
constexpr int kReplacedRetries = 16;

// The lock file is never followed through a symbolic link: a link planted in a shared folder
// would otherwise make the locker truncate whatever it points to.
int OpenLockFile(const std::string& path, bool create) {
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  if (create) flags |= O_CREAT;
  for (;;) {
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// A write lock on the whole file; false when another open file description holds one.
bool LockWhole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Whether `path` still names the open file.
bool NamesFile(int fd, const std::string& path) {
  struct stat byName, byFd;
  if (::lstat(path.c_str(), &byName) != 0 || ::fstat(fd, &byFd) != 0) return false;
  return byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// Deletes the file at `path` when nobody holds it; a held one stays.
void RemoveUnheld(const std::string& path) {
  UniqueFd fd(OpenLockFile(path, false));
  if (!fd.IsOpen() || !LockWhole(fd.Get())) return;
  if (NamesFile(fd.Get(), path)) ::unlink(path.c_str());
  // Closing lets go of the lock; whoever waited on the deleted file finds its name gone.
}

}  // namespace

bool TDatabaseLockFile::IsHeldByOthers(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.IsOpen()) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (::fcntl(fd.Get(), F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

TDatabaseLockFile::TDatabaseLockFile(TDatabaseLockFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)) {}

TDatabaseLockFile& TDatabaseLockFile::operator=(TDatabaseLockFile&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

bool TDatabaseLockFile::TryAcquire(const std::string& path, bool removeStale) {
  if (IsHeld()) return true;
  if (removeStale) RemoveUnheld(path);
  for (int round = 0; round < kReplacedRetries; ++round) {
    UniqueFd fd(OpenLockFile(path, true));
    if (!fd.IsOpen() || !LockWhole(fd.Get())) return false;
    if (!NamesFile(fd.Get(), path)) continue;  // deleted or replaced before we locked it
    // Created anew: empty, and written now, so that its age is the age of this lock. Neither
    // matters for the exclusion, which rests on the lock alone.
    if (::ftruncate(fd.Get(), 0) != 0 || ::futimens(fd.Get(), nullptr) != 0) {
      // The content is meaningless and the time only clears leftovers: keep the lock.
    }
    path_ = path;
    fd_ = std::move(fd);
    return true;
  }
  return false;
}

void TDatabaseLockFile::Release() noexcept {
  if (!fd_.IsOpen()) return;
  // The name goes while the lock is still held, so that it can never take away the lock file
  // of a process that locked it after us.
  if (NamesFile(fd_.Get(), path_)) ::unlink(path_.c_str());
  fd_.Reset();
  path_.clear();
}

std::optional<TDatabaseLockFile::TimePoint> TDatabaseLockFile::LastWriteTime(
    const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

bool TDatabaseLockFile::IsStale(TimePoint written, TimePoint now) {
  const auto age = now >= written ? now - written : written - now;
  return age >= kLockFileStaleAge;
}

}  // namespace pelorin
