#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/checked_io.h"
#include "platform/system_error.h"

namespace pelorin {

enum class FileAccess { Read = 1, Write = 2, ReadWrite = 3 };
// What an open file denies other openers, like the share modes of Windows.
enum class FileShare { DenyNone, DenyRead, DenyWrite, Exclusive };
enum class FileCreation {
  OpenExisting,      // fails when missing
  CreateNew,         // fails when present
  CreateAlways,      // creates or truncates
  OpenAlways,        // opens or creates
  TruncateExisting,  // fails when missing, else truncates
};

// An open that another open's share mode refuses (or that refuses an existing open).
class SharingViolation : public SystemError {
 public:
  explicit SharingViolation(const std::string& path);
};

// A file opened with a share mode. Share modes are kept with open-file-description locks
// (F_OFD_SETLK) on marker bytes far beyond any real file size: each open holds shared locks
// on the markers of what it does (read, write) and of what it denies (read, write), and an open
// is refused when an existing open denies what it wants to do, or does what it wants to deny.
// The test is made again after marking, so of two conflicting opens at the same moment never
// both succeed (rarely both are refused). Only opens through this class take part; the locks
// vanish with the descriptor, also when the process dies.
class SharedFile {
 public:
  SharedFile() = default;
  SharedFile(SharedFile&&) noexcept = default;
  SharedFile& operator=(SharedFile&&) noexcept = default;

  // Throws SharingViolation, or SystemError naming the path for other failures. Only a regular
  // file opens: a FIFO, socket, device or directory is refused at once, never waited on. A file
  // that is truncated by CreateAlways is truncated only after the share test passed.
  static SharedFile Open(const std::string& path, FileAccess access, FileShare share,
                         FileCreation creation = FileCreation::OpenExisting, mode_t mode = 0600);
  // True when an open with this access and share mode would be refused now.
  static bool WouldConflict(const std::string& path, FileAccess access, FileShare share);

  bool IsOpen() const { return fd_.IsOpen(); }
  int Fd() const { return fd_.Get(); }
  const std::string& Path() const { return path_; }

  // Reads up to `size` bytes; returns how many (0 at the end).
  size_t Read(void* data, size_t size);
  // Reads exactly `size` bytes or throws.
  void ReadExact(void* data, size_t size);
  void Write(const void* data, size_t size);
  uint64_t Seek(int64_t offset, int whence);
  uint64_t Size() const;
  void Truncate(uint64_t size);
  // fsync.
  void Flush();
  // Checked close.
  void Close();

 private:
  std::string path_;
  UniqueFd fd_;
  UniqueFd lock_fd_;  // a readable descriptor holding the markers when fd_ is write-only
};

// A read-only open of a regular file outside the share modes (no markers are tested or held),
// for readers of what anybody may read while others hold the file: a FIFO, socket, device or
// directory is refused at once, as SharedFile refuses it, with the same errors. `st` receives
// the file's status as the open found it. The descriptor stays non-blocking, which a regular
// file ignores.
UniqueFd OpenRegularFileForReading(const std::string& path, struct stat& st);

}  // namespace pelorin
