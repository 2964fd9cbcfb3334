/*
 * Moves bytes between the caller and a file descriptor with no buffer in between. The descriptor's
 * own offset is the stream's position, so moving it through Fd() moves the stream too. System
 * failures are raised under path_.
 */
#include "database/streams/fd_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/system_error.h"

namespace pelorin {

TFdStream TFdStream::OpenRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowLastSystemError(path);
  return TFdStream(UniqueFd(fd), path);
}

size_t TFdStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // One read may give less than asked before the end of the file: asked for 100 and given 60, the
  // loop asks for the other 40.
  while (done < count) {
    const ssize_t n = ::read(fd_.Get(), out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastSystemError(path_);
    }
    // Zero means end of file, so the caller gets a short count, or 0 when already there.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t TFdStream::Write(const void* buffer, size_t count) {
  WriteAll(fd_.Get(), buffer, count, path_);
  return count;
}

int64_t TFdStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t at = ::lseek(fd_.Get(), static_cast<off_t>(offset), whence);
  if (at < 0) ThrowLastSystemError(path_);
  return static_cast<int64_t>(at);
}

int64_t TFdStream::Size() {
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0) ThrowLastSystemError(path_);
  return static_cast<int64_t>(st.st_size);
}

}  // namespace pelorin
