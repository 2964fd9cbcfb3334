#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/files/checked_io.h"

namespace pelorin {

// The name of a database's lock file is the database file's name with this appended.
inline constexpr const char* kLockFileSuffix = ".lock";
// A lock file whose last-write time lies this far from the clock, either way, is a leftover.
inline constexpr std::chrono::minutes kLockFileStaleAge{1};

// The lock file beside a shared database, held while one process changes the database.
//
// A file that another process holds open can still be deleted or replaced on Linux, so the
// open handle alone excludes nobody. The lock is an open-file-description write lock
// (F_OFD_SETLK) on the whole lock file, taken on the file that the name leads to at that
// moment; after locking, the name must still lead to the locked file (same device and inode),
// else the file was deleted or replaced in between and the attempt starts again on the new one.
// A leftover is removed only by a process that has locked it itself, and the holder removes
// the name before it lets go of the lock, so a name is never removed under another holder. The
// lock vanishes with the descriptor, also when the holding process dies; its file then stays
// behind, free to be taken over. The content is empty.
class TDatabaseLockFile {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  TDatabaseLockFile() = default;
  ~TDatabaseLockFile() { Release(); }
  TDatabaseLockFile(TDatabaseLockFile&& other) noexcept;
  TDatabaseLockFile& operator=(TDatabaseLockFile&& other) noexcept;
  TDatabaseLockFile(const TDatabaseLockFile&) = delete;
  TDatabaseLockFile& operator=(const TDatabaseLockFile&) = delete;

  // One attempt to take the lock file at `path` (true when held afterwards; already held: true).
  // With `removeStale` a file there that nobody holds is deleted first and created anew; a held
  // one is left alone. Never raises: a file that cannot be opened counts as a failed attempt.
  [[nodiscard]] bool TryAcquire(const std::string& path, bool removeStale);
  bool IsHeld() const { return fd_.IsOpen(); }
  const std::string& Path() const { return path_; }
  // Deletes the lock file and lets go of the lock; nothing when not held.
  void Release() noexcept;

  // True when a lock file exists at `path` and an open of another process (or another open of
  // this one) holds its lock now. Never raises.
  static bool IsHeldByOthers(const std::string& path);
  // Last-write time of the file at `path`; none when it does not exist.
  static std::optional<TimePoint> LastWriteTime(const std::string& path);
  // Written a minute or more before or after `now`.
  static bool IsStale(TimePoint written, TimePoint now);

 private:
  std::string path_;
  UniqueFd fd_;
};

}  // namespace pelorin
