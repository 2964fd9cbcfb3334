#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/files/checked_io.h"
#include "platform/system/system_error.h"

namespace pelorin {

// Lock bytes far beyond any real file size (locks beyond the end of a file are allowed) mark
// what the opens of a file do: the share modes of SharedFile, the turns of RewriteTurn and the
// in-use mark of a TempFile each take bytes of their own from here on.
inline constexpr off_t kFileMarkerBase = 0x7FFFFFFF00000000LL;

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

// Readers of a file and rewriters of its own bytes in place take turns, so that no reader sees a
// file half rewritten: a rewrite first claims its turn (readers who come later wait), then waits
// until the readers still reading are done; a reader waits while a rewrite runs or has claimed
// its turn. A save that renames a new file over the old one needs no turn (its readers keep the
// old file whole), so readers never make such a save wait. Both waits are bounded. The turn
// lives in lock bytes of the file's open file description: it ends with the object, or when the
// descriptor's last copy closes (also when the process dies). Only readers and rewriters that
// take part are kept apart; a file system without locks lets everybody through.
class RewriteTurn {
 public:
  RewriteTurn() = default;
  RewriteTurn(RewriteTurn&& other) noexcept;
  RewriteTurn& operator=(RewriteTurn&& other) noexcept;
  ~RewriteTurn() { End(); }
  RewriteTurn(const RewriteTurn&) = delete;
  RewriteTurn& operator=(const RewriteTurn&) = delete;

  // The turn of a reader of `fd` (open for reading). Throws SystemError (EBUSY) naming `path`
  // when a rewrite still holds the file after `wait_ms`.
  static RewriteTurn ForReading(int fd, const std::string& path, uint32_t wait_ms);
  // The turn of a rewrite of `fd` (open for writing). Throws SystemError (EBUSY) naming `path`
  // when another rewrite or readers still hold the file after `wait_ms`.
  static RewriteTurn ForRewriting(int fd, const std::string& path, uint32_t wait_ms);
  bool Held() const { return fd_ >= 0; }
  void End() noexcept;

 private:
  explicit RewriteTurn(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A read-only open of a regular file outside the share modes (no markers are tested or held),
// for readers of what anybody may read while others hold the file: a FIFO, socket, device or
// directory is refused at once, as SharedFile refuses it, with the same errors. `st` receives
// the file's status as the open found it. The descriptor stays non-blocking, which a regular
// file ignores.
UniqueFd OpenRegularFileForReading(const std::string& path, struct stat& st);

}  // namespace pelorin
