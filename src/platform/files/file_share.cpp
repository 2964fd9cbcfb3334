#include "platform/files/file_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/text_time/clock.h"

namespace pelorin {

namespace {

// The share-mode markers.
constexpr off_t kDoesRead = kFileMarkerBase + 1;
constexpr off_t kDoesWrite = kFileMarkerBase + 2;
constexpr off_t kDeniesRead = kFileMarkerBase + 3;
constexpr off_t kDeniesWrite = kFileMarkerBase + 4;
constexpr off_t kShareMarkers = 4;
// The rewrite turns: a rewrite claims its turn on the first (exclusive among rewriters) and
// rewrites under an exclusive lock of the second, of which every reader holds a shared lock.
constexpr off_t kRewriteClaimed = kFileMarkerBase + 5;
constexpr off_t kRewriteRuns = kFileMarkerBase + 6;
// How often a waiting turn looks again.
constexpr uint32_t kTurnPollMs = 5;

bool Reads(FileAccess access) { return (static_cast<int>(access) & 1) != 0; }
bool Writes(FileAccess access) { return (static_cast<int>(access) & 2) != 0; }
bool DeniesRead(FileShare share) {
  return share == FileShare::DenyRead || share == FileShare::Exclusive;
}
bool DeniesWrite(FileShare share) {
  return share == FileShare::DenyWrite || share == FileShare::Exclusive;
}

// A shared lock on one marker byte (needs a readable descriptor).
bool Mark(int fd, off_t start) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    return false;
  }
  return true;
}

enum class LockResult { Taken, Busy, Unsupported };

// One try at a lock of one byte (F_RDLCK needs a readable, F_WRLCK a writable descriptor).
LockResult TryLock(int fd, short type, off_t start, const std::string& path) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return LockResult::Busy;
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return LockResult::Unsupported;
    ThrowLastSystemError("Cannot lock " + path);
  }
  return LockResult::Taken;
}

void Unlock(int fd, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  ::fcntl(fd, F_OFD_SETLK, &lock);
}

void Unmark(int fd) { Unlock(fd, kDoesRead, kShareMarkers); }

// Whether the bounded wait that began at tick `start` is over.
bool WaitOver(uint32_t start, uint32_t wait_ms) {
  return TickElapsed(GetTickCount(), start, wait_ms);
}

std::string Seconds(uint32_t wait_ms) {
  const uint32_t seconds = (wait_ms + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Whether another open file description holds a lock on the marker.
bool HeldByOther(int fd, off_t start, const std::string& path) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
    ThrowLastSystemError("Cannot test the locks of " + path);
  return lock.l_type != F_UNLCK;
}

bool Conflicts(int fd, FileAccess access, FileShare share, const std::string& path) {
  return (Reads(access) && HeldByOther(fd, kDeniesRead, path)) ||
         (Writes(access) && HeldByOther(fd, kDeniesWrite, path)) ||
         (DeniesRead(share) && HeldByOther(fd, kDoesRead, path)) ||
         (DeniesWrite(share) && HeldByOther(fd, kDoesWrite, path));
}

// Refuses a descriptor that is not a regular file (a FIFO, socket, device or directory), then
// clears the non-blocking flag the open used.
void CheckRegularFile(int fd, const std::string& path, struct stat& st) {
  if (::fstat(fd, &st) != 0) ThrowLastSystemError("Cannot open " + path);
  if (!S_ISREG(st.st_mode)) {
    throw SystemError("Cannot open " + path + ", it is not a regular file",
                      S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
}

void RequireRegularFile(int fd, const std::string& path) {
  struct stat st;
  CheckRegularFile(fd, path, st);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ThrowLastSystemError("Cannot open " + path);
  }
}

}  // namespace

SharingViolation::SharingViolation(const std::string& path)
    : SystemError("The file " + path + " is being used by another process", EBUSY) {}

SharedFile SharedFile::Open(const std::string& path, FileAccess access, FileShare share,
                            FileCreation creation, mode_t mode) {
  int flags = O_CLOEXEC;
  // The share test needs a descriptor; a read-only open still takes part through it.
  flags |=
      access == FileAccess::Read ? O_RDONLY : (access == FileAccess::Write ? O_WRONLY : O_RDWR);
  switch (creation) {
    case FileCreation::OpenExisting:
    case FileCreation::TruncateExisting:
      break;
    case FileCreation::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case FileCreation::CreateAlways:
    case FileCreation::OpenAlways:
      flags |= O_CREAT;
      break;
  }
  SharedFile file;
  file.path_ = path;
  // Without blocking: a FIFO would wait in open (and later in read) for a writer that never
  // comes. Only a regular file is kept, and it then reads and writes blocking as usual.
  file.fd_.Reset(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, mode));
  if (!file.fd_.IsOpen()) ThrowLastSystemError("Cannot open " + path);
  RequireRegularFile(file.fd_.Get(), path);
  int lock_fd = file.fd_.Get();
  if (!Reads(access)) {
    // Shared locks need a readable descriptor: open the same file again for reading.
    file.lock_fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat a, b;
    if (!file.lock_fd_.IsOpen() || ::fstat(file.lock_fd_.Get(), &a) != 0 ||
        ::fstat(file.fd_.Get(), &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
      throw SystemError("Cannot lock " + path, file.lock_fd_.IsOpen() ? EBUSY : errno);
    }
    lock_fd = file.lock_fd_.Get();
  }
  if (Conflicts(lock_fd, access, share, path)) throw SharingViolation(path);
  const bool marked = (!Reads(access) || Mark(lock_fd, kDoesRead)) &&
                      (!Writes(access) || Mark(lock_fd, kDoesWrite)) &&
                      (!DeniesRead(share) || Mark(lock_fd, kDeniesRead)) &&
                      (!DeniesWrite(share) || Mark(lock_fd, kDeniesWrite));
  if (!marked) ThrowLastSystemError("Cannot lock " + path);
  // Another open may have tested before our marks were there: test again.
  if (Conflicts(lock_fd, access, share, path)) {
    Unmark(lock_fd);
    throw SharingViolation(path);
  }
  const int fd = file.fd_.Get();
  if (creation == FileCreation::CreateAlways || creation == FileCreation::TruncateExisting) {
    if (::ftruncate(fd, 0) != 0) ThrowLastSystemError("Cannot truncate " + path);
  }
  return file;
}

bool SharedFile::WouldConflict(const std::string& path, FileAccess access, FileShare share) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.IsOpen()) return false;
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return Conflicts(fd.Get(), access, share, path);
}

RewriteTurn::RewriteTurn(RewriteTurn&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RewriteTurn& RewriteTurn::operator=(RewriteTurn&& other) noexcept {
  if (this != &other) {
    End();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void RewriteTurn::End() noexcept {
  if (fd_ < 0) return;
  Unlock(fd_, kRewriteClaimed, 2);
  fd_ = -1;
}

RewriteTurn RewriteTurn::ForReading(int fd, const std::string& path, uint32_t wait_ms) {
  const uint32_t start = GetTickCount();
  for (;;) {
    // A rewrite that has claimed its turn goes first, so that readers coming one after the
    // other cannot keep it waiting for ever.
    bool claimed = false;
    try {
      claimed = HeldByOther(fd, kRewriteClaimed, path);
    } catch (const SystemError& error) {
      if (error.ErrorNumber() != ENOLCK && error.ErrorNumber() != EINVAL) throw;
      return RewriteTurn();
    }
    if (!claimed) {
      switch (TryLock(fd, F_RDLCK, kRewriteRuns, path)) {
        case LockResult::Taken:
          return RewriteTurn(fd);
        case LockResult::Unsupported:
          return RewriteTurn();
        case LockResult::Busy:
          break;
      }
    }
    if (WaitOver(start, wait_ms)) {
      throw SystemError(
          "Cannot read " + path + ", another program has been rewriting it for " + Seconds(wait_ms),
          EBUSY);
    }
    Sleep(kTurnPollMs);
  }
}

RewriteTurn RewriteTurn::ForRewriting(int fd, const std::string& path, uint32_t wait_ms) {
  const uint32_t start = GetTickCount();
  for (;;) {
    const LockResult claim = TryLock(fd, F_WRLCK, kRewriteClaimed, path);
    if (claim == LockResult::Unsupported) return RewriteTurn();
    if (claim == LockResult::Taken) break;
    if (WaitOver(start, wait_ms)) {
      throw SystemError("Cannot rewrite " + path + ", another program has been rewriting it for " +
                            Seconds(wait_ms),
                        EBUSY);
    }
    Sleep(kTurnPollMs);
  }
  RewriteTurn turn(fd);
  for (;;) {
    const LockResult runs = TryLock(fd, F_WRLCK, kRewriteRuns, path);
    if (runs != LockResult::Busy) return turn;
    if (WaitOver(start, wait_ms)) {
      throw SystemError("Cannot rewrite " + path + ", other programs have been reading it for " +
                            Seconds(wait_ms),
                        EBUSY);
    }
    Sleep(kTurnPollMs);
  }
}

UniqueFd OpenRegularFileForReading(const std::string& path, struct stat& st) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.IsOpen()) ThrowLastSystemError("Cannot open " + path);
  CheckRegularFile(fd.Get(), path, st);
  return fd;
}

size_t SharedFile::Read(void* data, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_.Get(), data, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) ThrowLastSystemError("Cannot read " + path_);
  }
}

void SharedFile::ReadExact(void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const size_t got = Read(bytes, size);
    if (got == 0) throw SystemError("Cannot read " + path_ + ", the file ends early", EIO);
    bytes += got;
    size -= got;
  }
}

void SharedFile::Write(const void* data, size_t size) { WriteAll(fd_.Get(), data, size, path_); }

uint64_t SharedFile::Seek(int64_t offset, int whence) {
  const off_t position = ::lseek(fd_.Get(), offset, whence);
  if (position < 0) ThrowLastSystemError("Cannot seek in " + path_);
  return static_cast<uint64_t>(position);
}

uint64_t SharedFile::Size() const {
  struct stat st;
  if (::fstat(fd_.Get(), &st) != 0) ThrowLastSystemError("Cannot read " + path_);
  return static_cast<uint64_t>(st.st_size);
}

void SharedFile::Truncate(uint64_t size) {
  if (::ftruncate(fd_.Get(), static_cast<off_t>(size)) != 0) {
    ThrowLastSystemError("Cannot truncate " + path_);
  }
}

void SharedFile::Flush() { SyncFile(fd_.Get(), path_); }

void SharedFile::Close() { fd_.Close(path_); }

}  // namespace pelorin
