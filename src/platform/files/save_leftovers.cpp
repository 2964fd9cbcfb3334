#include "platform/files/save_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/files/checked_io.h"
#include "platform/files/file_share.h"
#include "platform/files/file_stamp.h"
#include "platform/files/temp_file.h"
#include "platform/system/system_error.h"
#include "platform/text_time/clock.h"

namespace pelorin {

namespace {

// A recovery that failed, its text carrying the system's message of the cause it names.
class RecoveryError : public SystemError {
 public:
  RecoveryError(const std::string& text, int error_number)
      : SystemError(WholeText{}, text, error_number) {}
};

// How often a recovery tries to hold the file against other writers, and how long apart.
constexpr int kHoldAttempts = 3;
constexpr uint32_t kHoldRetryMs = 100;

// "<prefix>XXXXXX.tmp", the names CreateTempFile gives.
bool IsTempName(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".tmp";
  constexpr size_t kRandom = 6;
  if (name.size() != prefix.size() + kRandom + kSuffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  for (const char c : name.substr(prefix.size(), kRandom)) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file of the folder, open for reading.
struct Candidate {
  std::string name;
  UniqueFd fd;
  struct stat st {};
  std::optional<RewriteRecord> record;
};

// The folder, open for the removals, and its temporary files of `prefix` that the caller may
// read (a file of another user that is not readable cannot be told live or stale).
struct TempFolder {
  UniqueFd dir;
  std::vector<Candidate> files;
};

TempFolder ScanTempFiles(const std::string& folder, const std::string& prefix) {
  TempFolder found;
  found.dir.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!found.dir.IsOpen()) return found;
  const int listing = ::fcntl(found.dir.Get(), F_DUPFD_CLOEXEC, 0);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) ::close(listing);
    return found;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempName(entry->d_name, prefix)) continue;
    Candidate c;
    c.name = entry->d_name;
    c.fd.Reset(::openat(found.dir.Get(), entry->d_name,
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!c.fd.IsOpen() || ::fstat(c.fd.Get(), &c.st) != 0 || !S_ISREG(c.st.st_mode)) continue;
    c.record = RewriteRecord::ReadFrom(c.fd.Get());
    found.files.push_back(std::move(c));
  }
  ::closedir(dir);
  return found;
}

// Whether the name still leads to the file that was opened.
bool StillNamed(int dir, const Candidate& c) {
  struct stat now;
  return ::fstatat(dir, c.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == c.st.st_dev && now.st_ino == c.st.st_ino;
}

bool RemoveCandidate(int dir, const Candidate& c) {
  return StillNamed(dir, c) && ::unlinkat(dir, c.name.c_str(), 0) == 0;
}

// Removes a recovery copy, or else cuts it to nothing so that it is no recovery copy any more.
// Returns the error number when neither could be done (0 on success).
int DiscardCopy(int dir, const Candidate& c) {
  if (!StillNamed(dir, c) || ::unlinkat(dir, c.name.c_str(), 0) == 0) return 0;
  const int removal_error = errno;
  UniqueFd writable(
      ::openat(dir, c.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (writable.IsOpen() && ::fstat(writable.Get(), &st) == 0 && st.st_dev == c.st.st_dev &&
      st.st_ino == c.st.st_ino && ::ftruncate(writable.Get(), 0) == 0) {
    return 0;
  }
  return removal_error != 0 ? removal_error : errno;
}

// Whether everybody who may change the copy may also write the file itself, so that a rewrite
// from it writes nothing into the file that they could not have written there (a member of a
// team who may only read the file, but may make files in its folder, must not have its owner's
// next open write his bytes into it). The copy's owner must be the file's owner, this user or
// root, or else carry the file's group (which only its members give a file, or the folder of
// that group) while that group may write the file, or everybody may; a copy that its group or
// everybody may change needs the same of the file.
bool WrittenByWritersOf(const struct stat& copy, const struct stat& file) {
  const bool others_write = (file.st_mode & S_IWOTH) != 0;
  const bool group_writes =
      others_write || ((file.st_mode & S_IWGRP) != 0 && copy.st_gid == file.st_gid);
  const bool owner_writes =
      copy.st_uid == file.st_uid || copy.st_uid == ::geteuid() || copy.st_uid == 0 || group_writes;
  return owner_writes && ((copy.st_mode & S_IWGRP) == 0 || group_writes) &&
         ((copy.st_mode & S_IWOTH) == 0 || others_write);
}

// Whether the candidate is a recovery copy of the file (`identity`, `file` its status), by
// identity (the file may have been saved under another of its hard links), that its writers
// made (see WrittenByWritersOf); any other copy is not this program's business.
bool Rewrites(const Candidate& c, const FileIdentity& identity, const struct stat& file) {
  return c.record && c.record->target == identity && WrittenByWritersOf(c.st, file);
}

// The recovery copies of the file (`identity`, `file` its status) in the scan, when no save
// is writing any of them (a copy still marked in use belongs to a save that is running: it
// finishes on its own); none else.
std::vector<Candidate*> UnusedCopiesOf(TempFolder& scan, const FileIdentity& identity,
                                       const struct stat& file) {
  std::vector<Candidate*> copies;
  for (Candidate& c : scan.files) {
    if (!Rewrites(c, identity, file)) continue;
    if (TempFileUseOf(c.fd.Get()) != TempFileUse::Unused) return {};
    copies.push_back(&c);
  }
  return copies;
}

// Only one copy names the file at a time (a rewrite discards the older ones before its own
// becomes one); should there be more, the newest is the last save.
const Candidate& NewestOf(const std::vector<Candidate*>& copies) {
  const Candidate* newest = copies.front();
  for (const Candidate* c : copies) {
    if (TimespecNs(c->st.st_mtim) > TimespecNs(newest->st.st_mtim)) newest = c;
  }
  return *newest;
}

// Whether the newest of the copies holds other bytes than the file open in `fd`.
bool DiffersFromItsCopy(int fd, const std::vector<Candidate*>& copies) {
  const Candidate& newest = NewestOf(copies);
  return !SameContent(newest.fd.Get(), newest.record->content_size, fd);
}

// For a caller who may not write the file: whether the rewrite is still unfinished once no
// rewrite runs (in the readers' turn, waited for up to `wait_ms`).
RewriteRecovery LookWithoutWriting(const std::string& target, const std::string& prefix,
                                   uint32_t wait_ms) {
  const UniqueFd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.IsOpen()) return RewriteRecovery::None;
  try {
    const RewriteTurn turn = RewriteTurn::ForReading(fd.Get(), target, wait_ms);
    return RewriteLeftUnfinished(target, prefix) ? RewriteRecovery::Unfinished
                                                 : RewriteRecovery::None;
  } catch (const Exception&) {
    return RewriteRecovery::None;
  }
}

}  // namespace

bool RewriteLeftUnfinished(const std::string& target_name, const std::string& prefix) {
  const std::string target = ResolveSaveTarget(target_name);
  const std::optional<FileIdentity> identity = FileIdentity::OfPath(target);
  struct stat file_st;
  if (!identity || ::stat(target.c_str(), &file_st) != 0) return false;
  TempFolder scan = ScanTempFiles(FolderOf(target), prefix);
  const std::vector<Candidate*> copies = UnusedCopiesOf(scan, *identity, file_st);
  if (copies.empty()) return false;
  const UniqueFd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  return fd.IsOpen() && FileIdentity::OfFd(fd.Get()) == identity &&
         DiffersFromItsCopy(fd.Get(), copies);
}

RewriteRecovery FinishInterruptedRewrite(const std::string& target_name, const std::string& prefix,
                                         uint32_t wait_ms,
                                         const std::function<void()>& after_first_piece) {
  const std::string target = ResolveSaveTarget(target_name);
  const std::string folder = FolderOf(target);
  const std::optional<FileIdentity> identity = FileIdentity::OfPath(target);
  struct stat file_st;
  if (!identity || ::stat(target.c_str(), &file_st) != 0) return RewriteRecovery::None;
  {
    TempFolder first = ScanTempFiles(folder, prefix);
    if (UnusedCopiesOf(first, *identity, file_st).empty()) return RewriteRecovery::None;
  }

  // The turn comes first, so that opens at the same moment finish one after the other: the
  // later ones wait here, then find nothing left to do, and every reader waits until the file
  // is whole. (Were the file held first, an open refused by the hold of another that has not
  // yet claimed its turn, or two holds at the same moment that refuse each other, would read
  // the file half rewritten.)
  UniqueFd turn_fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!turn_fd.IsOpen() && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return LookWithoutWriting(target, prefix, wait_ms);
  }
  struct stat turn_st;
  if (!turn_fd.IsOpen() || ::fstat(turn_fd.Get(), &turn_st) != 0 || !S_ISREG(turn_st.st_mode) ||
      FileIdentity::OfFd(turn_fd.Get()) != identity) {
    return RewriteRecovery::None;
  }
  RewriteTurn turn;
  SharedFile file;
  try {
    turn = RewriteTurn::ForRewriting(turn_fd.Get(), target, wait_ms);
    // Another open that holds the file only for a moment (it read the file before this turn
    // began) lets it go soon; one that keeps holding it is left to write it whole.
    for (int attempt = 1;; ++attempt) {
      try {
        file = SharedFile::Open(target, FileAccess::ReadWrite, FileShare::DenyWrite);
        break;
      } catch (const SharingViolation&) {
        if (attempt >= kHoldAttempts) throw;
        Sleep(kHoldRetryMs);
      }
    }
  } catch (const Exception&) {
    return RewriteRecovery::None;
  }
  if (FileIdentity::OfFd(file.Fd()) != identity || ::fstat(file.Fd(), &file_st) != 0) {
    return RewriteRecovery::None;
  }
  // Under the turn no save writes a copy for this file: look again (another open may have
  // finished the rewrite meanwhile).
  TempFolder scan = ScanTempFiles(folder, prefix);
  const std::vector<Candidate*> copies = UnusedCopiesOf(scan, *identity, file_st);
  if (copies.empty()) return RewriteRecovery::None;
  const Candidate& newest = NewestOf(copies);
  const std::string copy_path = folder + "/" + newest.name;
  RewriteRecovery outcome = RewriteRecovery::AlreadyWhole;
  if (DiffersFromItsCopy(file.Fd(), copies)) {
    try {
      RewriteFromCopy(newest.fd.Get(), copy_path, newest.record->content_size, file.Fd(), target,
                      after_first_piece);
    } catch (const SystemError& error) {
      throw RecoveryError("Cannot finish the interrupted save of " + target + " from " + copy_path +
                              ": " + error.Message(),
                          error.ErrorNumber());
    }
    outcome = RewriteRecovery::Completed;
  }
  SyncFile(file.Fd(), target);
  for (const Candidate* c : copies) (void)DiscardCopy(scan.dir.Get(), *c);
  try {
    SyncFolder(folder);
  } catch (const SystemError&) {
    // The file is whole and flushed; a copy that comes back after a crash is whole as well.
  }
  return outcome;
}

size_t RemoveStaleTempFiles(const std::string& folder, const std::string& prefix,
                            std::chrono::system_clock::time_point now) {
  TempFolder scan = ScanTempFiles(folder, prefix);
  const int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const int64_t stale_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(kStaleTempFileAge).count();
  size_t removed = 0;
  for (const Candidate& c : scan.files) {
    if (TempFileUseOf(c.fd.Get()) != TempFileUse::Unused) continue;
    bool stale = false;
    if (c.record) {
      // A recovery copy is kept while its file is there and is the one it rewrote.
      const std::optional<FileIdentity> target =
          FileIdentity::OfPath(folder + "/" + c.record->target_name);
      stale = !target || !(*target == c.record->target);
    } else {
      const int64_t age = now_ns - TimespecNs(c.st.st_mtim);
      stale = age >= stale_ns || age <= -stale_ns;
    }
    if (stale && RemoveCandidate(scan.dir.Get(), c)) ++removed;
  }
  return removed;
}

void DiscardRecoveryCopies(const std::string& target, const FileIdentity& identity,
                           const std::string& prefix, const std::string& own_copy) {
  const std::string folder = FolderOf(target);
  const std::string own = NameOf(own_copy);
  struct stat file_st;
  if (::stat(target.c_str(), &file_st) != 0)
    ThrowLastSystemError("Cannot read the state of " + target);
  TempFolder scan = ScanTempFiles(folder, prefix);
  for (const Candidate& c : scan.files) {
    if (c.name == own || !Rewrites(c, identity, file_st)) continue;
    if (TempFileUseOf(c.fd.Get()) != TempFileUse::Unused) continue;
    if (const int error = DiscardCopy(scan.dir.Get(), c); error != 0) {
      throw SystemError("Cannot remove " + folder + "/" + c.name +
                            ", the copy of an earlier save of " + target + " that did not end",
                        error);
    }
  }
}

}  // namespace pelorin
