// Taking turns on a shared database: the lock file beside it, the save counter in its header,
// and reading the database again after another program saved it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>

#include "database/file/database_file.h"
#include "database/file/lock_file.h"
#include "database/file/pwd_base.h"
#include "platform/files/checked_io.h"
#include "platform/files/file_share.h"
#include "platform/files/file_stamp.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/date_time.h"

namespace pelorin {

namespace {

constexpr uint32_t kLockRetryDelay = 250;
constexpr int kLockAttemptsPerSecond = 4;
constexpr size_t kHeaderProbeSize = 30;
// How long after its last change a file's times are trusted to tell every later save.
constexpr int64_t kSettledFileNs = 2'000'000'000;

}  // namespace

bool TPwdBase::LockDatabase(int32_t seconds) {
  ++lockCount_;
  if (lockFile_.IsHeld()) return true;
  const std::string path = fileName_ + kLockFileSuffix;
  // The age is taken once: a lock file that becomes stale while we wait was held all along.
  const auto written = TDatabaseLockFile::LastWriteTime(path);
  const bool stale = written && TDatabaseLockFile::IsStale(*written, AppClock().Now());
  const int64_t attempts = seconds > 0 ? int64_t{seconds} * kLockAttemptsPerSecond : 0;
  for (int64_t attempt = 0; attempt < attempts; ++attempt) {
    if (lockFile_.TryAcquire(path, stale)) return true;
    if (attempt + 1 < attempts) Sleep(kLockRetryDelay);
  }
  --lockCount_;
  return false;
}

bool TPwdBase::UnlockDatabase(bool force) {
  // An unbalanced unlock stops at 0, so that the next lock still counts from there.
  lockCount_ = force ? 0 : std::max(0, lockCount_ - 1);
  if (lockCount_ != 0 || !lockFile_.IsHeld()) return false;
  lockFile_.Release();
  return true;
}

bool TPwdBase::IsLocked() const { return lockFile_.IsHeld(); }

uint32_t TPwdBase::ReadSaveCounter(const std::string& fileName) {
  uint8_t header[kHeaderProbeSize];
  size_t got = 0;
  {
    // A plain read of the first bytes, without the share marks of a full open: the probe runs
    // for every listed database at every refresh, and nothing holds a database against readers.
    // Without blocking, so that a FIFO put in the file's place does not wait for a writer.
    const UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return kSaveCounterUnreadable;
    }
    while (got < sizeof header) {
      const ssize_t n =
          ::pread(fd.Get(), header + got, sizeof header - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return kSaveCounterUnreadable;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
  }
  if (got < sizeof header || std::memcmp(header, kDatabaseSignature, 6) != 0) return 0;
  uint16_t major = 0;
  uint16_t minor = 0;
  std::memcpy(&major, header + 6, 2);
  std::memcpy(&minor, header + 8, 2);
  if (major < version_gate::kMinor) return 0;
  const uint32_t full = uint32_t{major} * 100 + minor;
  const size_t offset = full < version_gate::kHeaderGuid ? 10 : 26;
  uint32_t counter = 0;
  std::memcpy(&counter, header + offset, 4);
  return counter;
}

bool TPwdBase::FileMayHaveChanged() const {
  struct stat st;
  if (!readStamp_ || ::stat(fileName_.c_str(), &st) != 0) return true;
  return FileMayHaveChanged(st);
}

bool TPwdBase::FileMayHaveChanged(const struct stat& st) const {
  return !readStamp_ || FileStamp::Of(st) != *readStamp_;
}

void TPwdBase::NoteFileRead(const struct stat& st) {
  SetFileDate(FileTimeFromTimespec(st.st_mtim));
  // A change this close to the read may be followed by another in the same clock tick, which
  // the times would not tell apart: such a file is read again next time.
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(AppClock().Now().time_since_epoch())
          .count();
  const FileStamp stamp = FileStamp::Of(st);
  readStamp_.reset();
  if (now - stamp.LastChangeNs() < kSettledFileNs) return;
  readStamp_ = stamp;
}

void TPwdBase::Reload() {
  const SecureBuffer password = GetPassword();
  reloading_ = true;
  try {
    Open(std::string_view(reinterpret_cast<const char*>(password.data()), password.size()));
  } catch (...) {
    reloading_ = false;
    throw;
  }
  reloading_ = false;
}

bool TPwdBase::ReloadIfChangedByOthers() {
  if (ReadSaveCounter(fileName_) == saveCounter_) return false;
  Reload();
  return true;
}

}  // namespace pelorin
