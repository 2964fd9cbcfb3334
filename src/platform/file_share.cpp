#include "platform/file_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pelorin {

namespace {

// Marker bytes, far beyond any real file size (locks beyond the end of a file are allowed).
constexpr off_t kMarkerBase = 0x7FFFFFFF00000000LL;
constexpr off_t kDoesRead = kMarkerBase + 1;
constexpr off_t kDoesWrite = kMarkerBase + 2;
constexpr off_t kDeniesRead = kMarkerBase + 3;
constexpr off_t kDeniesWrite = kMarkerBase + 4;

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

void Unmark(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase;
  lock.l_len = 0;
  ::fcntl(fd, F_OFD_SETLK, &lock);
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
