#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace pelorin {

// Owns a file descriptor; closes it (without checking) on destruction. Use Close() where the
// result of closing matters.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) noexcept;
  // Closes and reports a failed close (a late write error) as SystemError naming `path`.
  void Close(const std::string& path);

 private:
  int fd_ = -1;
};

// Writes all bytes (retrying short writes and interrupts) or throws SystemError naming `path`.
void WriteAll(int fd, const void* data, size_t size, const std::string& path);
void WriteAll(int fd, const std::string& data, const std::string& path);
// The same for pieces written one after the other, as few system calls as the system allows
// taking them all (writev): a file system takes one large write for much less than many small.
void WriteAllGathered(int fd, std::span<const std::string_view> pieces, const std::string& path);
// Reads up to `limit` bytes from the current position to the end. `truncated` (when given) tells
// whether more bytes were there.
std::string ReadAll(int fd, const std::string& path, size_t limit, bool* truncated = nullptr);
// Reads a whole file; throws SystemError when it cannot be opened or read.
std::string ReadFileBytes(const std::string& path, size_t limit, bool* truncated = nullptr);
// fsync of a file and of a folder (so that a rename in it is on disk).
void SyncFile(int fd, const std::string& path);
void SyncFolder(const std::string& folder);

// Folder part of a path ("." for a bare name, "/" for a file in the root).
std::string FolderOf(const std::string& path);

}  // namespace pelorin
