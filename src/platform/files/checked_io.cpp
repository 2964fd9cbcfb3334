/*
 * Finishes reads, writes and syncs on file descriptors or throws SystemError naming the path. The
 * loops repeat calls that a signal interrupted and go on after short transfers, so a normal return
 * from a write means that the system took all the bytes; after an exception some may already be
 * written. The functions given a descriptor leave it open for its owner, while ReadFileBytes and
 * SyncFolder open their own and close it on every way out through UniqueFd.
 */
#include "platform/files/checked_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/system/system_error.h"

namespace pelorin {

void UniqueFd::Reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void UniqueFd::Close(const std::string& path) {
  if (fd_ < 0) return;
  // The member is emptied before closing, so that a throw below leaves nothing for the destructor
  // to close again; by then the number may belong to another file.
  const int fd = std::exchange(fd_, -1);
  // After close fails the descriptor is gone either way; EINTR must not be retried on Linux.
  if (::close(fd) != 0 && errno != EINTR) ThrowLastSystemError("Cannot close " + path);
}

void WriteAll(int fd, const void* data, size_t size, const std::string& path) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowLastSystemError("Cannot write " + path);
    }
    // A zero result sets no errno, hence the explicit EIO; trying again could loop for ever.
    if (written == 0) throw SystemError("Cannot write " + path, EIO);
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

void WriteAll(int fd, const std::string& data, const std::string& path) {
  WriteAll(fd, data.data(), data.size(), path);
}

void WriteAllGathered(int fd, std::span<const std::string_view> pieces, const std::string& path) {
  // At most IOV_MAX pieces a call; a short write goes on from the byte it stopped at.
  constexpr size_t kMostPieces = IOV_MAX;
  std::vector<iovec> left;
  left.reserve(std::min(pieces.size(), kMostPieces));
  size_t next = 0;   // the first piece not yet in `left`
  size_t first = 0;  // the first entry of `left` not yet written
  for (;;) {
    if (first == left.size()) {
      left.clear();
      first = 0;
      // Empty pieces are dropped, so each entry holds bytes and a zero from writev can only mean
      // no progress.
      for (; next < pieces.size() && left.size() < kMostPieces; ++next) {
        const std::string_view piece = pieces[next];
        if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
      }
      if (left.empty()) return;
    }
    const ssize_t written =
        ::writev(fd, left.data() + first, static_cast<int>(left.size() - first));
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowLastSystemError("Cannot write " + path);
    }
    if (written == 0) throw SystemError("Cannot write " + path, EIO);
    // With entries of 4, 6 and 5 bytes and 7 written, the first is passed, 3 remain in `done`, and
    // the second goes on at its offset 3 with 3 bytes left.
    auto done = static_cast<size_t>(written);
    while (first < left.size() && done >= left[first].iov_len) done -= left[first++].iov_len;
    if (done > 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
}

std::string ReadAll(int fd, const std::string& path, size_t limit, bool* truncated) {
  std::string result;
  if (truncated) *truncated = false;
  char buffer[65536];
  for (;;) {
    const size_t room = limit - result.size();
    // One byte beyond the limit is asked for, to tell a file that ends exactly there from a longer
    // one: at limit 10 with 10 read, `want` is 1, and getting that byte means truncated. It is
    // left out of the result but consumed from the descriptor. Comparing first keeps `room + 1`
    // from overflowing for a huge limit.
    const size_t want = room < sizeof(buffer) ? room + 1 : sizeof(buffer);
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowLastSystemError("Cannot read " + path);
    }
    if (got == 0) break;
    if (static_cast<size_t>(got) > room) {
      result.append(buffer, room);
      if (truncated) *truncated = true;
      break;
    }
    result.append(buffer, static_cast<size_t>(got));
  }
  return result;
}

std::string ReadFileBytes(const std::string& path, size_t limit, bool* truncated) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) ThrowLastSystemError("Cannot open " + path);
  return ReadAll(fd.Get(), path, limit, truncated);
}

void SyncFile(int fd, const std::string& path) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) ThrowLastSystemError("Cannot flush " + path);
  }
}

void SyncFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) ThrowLastSystemError("Cannot open folder " + folder);
  // Some file systems cannot sync a folder; that is no failure of the save.
  while (::fsync(fd.Get()) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP) break;
    ThrowLastSystemError("Cannot flush folder " + folder);
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // Cutting at position 0 would give an empty string for "/name".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace pelorin
