/*
 * Decides whether and where a database file is backed up, and makes the time-stamped copies while
 * limiting their number. PlanBackup only gathers settings; MakeBackupCopy does the disk work from
 * the folder and count it is handed. No index of copies is kept: the file name is the only record,
 * so the format BackupCopyName writes and the one IsBackupCopyOf accepts must change together.
 * Deleting and copying go through the replaceable operations in BackupFiles(), the one state that
 * lasts between calls.
 */
#include "shell/databases/backup_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "database/file/pwd_base.h"
#include "platform/files/checked_io.h"
#include "platform/files/safe_save.h"
#include "platform/files/save_leftovers.h"
#include "platform/program/app_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/policies.h"
#include "platform/system/system_error.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/text.h"
#include "shell/program/app_globals.h"
#include "shell/program/app_options.h"

namespace pelorin::shell {

namespace {

constexpr std::string_view kCopyExtension = ".zqb";
// The prefix of the temporary file a copy is made in.
constexpr const char* kTempPrefix = "ZQTF";
// "_YYYYMMDD_HHMMSS.zqb" after the base name.
constexpr size_t kStampLength = 1 + 8 + 1 + 6 + kCopyExtension.size();

// The folder is cut off first, so a dot in a folder name is never taken for the extension. Only
// the last extension goes ("/a.b/x.y.dat" gives "x.y"), and a name whose only dot is its first
// character stays whole.
std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) {
    name.resize(dot);
  }
  return name;
}

bool AllDigits(std::string_view text) {
  // The cast is needed because isdigit is undefined for negative char values, which bytes of a
  // non-ASCII name can be.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') {
    folder += '/';
  }
  return folder;
}

void RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    ThrowLastSystemError("Cannot delete file " + path);
  }
}

// Copies through a temporary file beside the target, so that a failed copy never leaves a
// partial file under a copy's name (which the next rotation would count as a copy).
void CopyFileContents(const std::string& source, const std::string& target) {
  // Opened before the save starts, so a source that cannot be opened ends the work before
  // SaveFileSafely is called.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen()) {
    ThrowLastSystemError("Cannot open file " + source);
  }
  SafeSaveOptions options;
  options.mode = 0600;
  options.temp_prefix = kTempPrefix;
  SaveFileSafely(
      target,
      [&](int out, const std::string& temp_path) {
        // copy_file_range keeps the bytes in the kernel; read and write where it cannot.
        bool kernel_copy = true;
        std::array<char, 1 << 16> buffer{};
        for (;;) {
          if (kernel_copy) {
            // With null offsets the call advances both files' own positions. One call may copy
            // less than asked, so the loop runs until 0 marks the end of the source.
            const ssize_t n = ::copy_file_range(in.Get(), nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
              ThrowLastSystemError("Cannot copy file " + source + " to " + temp_path);
            }
            // From here on the loop stays with read and write. They carry on at the positions the
            // kernel copy reached, so nothing is copied twice or skipped.
            kernel_copy = false;
          }
          const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) ThrowLastSystemError("Cannot read file " + source);
          if (n == 0) break;
          WriteAll(out, buffer.data(), static_cast<size_t>(n), temp_path);
        }
      },
      options);
}

}  // namespace

BackupPlan PlanBackup(const TPwdBase& db) {
  BackupPlan plan;
  const TAppOptions& options = AppOptions();
  if ((db.Options() & kOptionIndividualBackup) == 0) {
    plan.enabled = options.BackupOnSave && !GetPolicyBool("DisableAutoBackup", false);
    if (plan.enabled) {
      plan.folder = ExpandAppPath(GetPolicyString("AutoBackupFolder", BackupFolder()));
      plan.count = options.BackupCnt;
    }
  } else {
    // With individual settings the program's options and policies are not consulted. As in the
    // other branch, a plan that is off keeps its empty folder and zero count.
    plan.enabled = (db.Options() & kOptionBackupBeforeSave) != 0;
    if (plan.enabled) {
      plan.folder = ExpandAppPath(db.BackupFolder());
      plan.count = db.BackupCopies();
    }
  }
  return plan;
}

std::string BackupCopyName(const std::string& database_file, TDateTime when) {
  const DateTimeParts t = DecodeDateTime(when);
  std::array<char, 32> stamp{};
  // The zero-padded fields, largest unit first, give every stamp the same length and make text
  // order equal time order; the rotation depends on both. Two copies made within the same second
  // get the same name.
  std::snprintf(stamp.data(), stamp.size(), "_%04d%02d%02d_%02d%02d%02d", t.year % 10000, t.month,
                t.day, t.hour, t.minute, t.second);
  return BaseNameOf(database_file) + stamp.data() + std::string(kCopyExtension);
}

bool IsBackupCopyOf(const std::string& name, const std::string& base) {
  // The exact length is checked first, which also makes the fixed positions below valid. For base
  // "RJV1" only names of 4 + 20 = 24 characters pass.
  if (name.size() != base.size() + kStampLength || name.compare(0, base.size(), base) != 0) {
    return false;
  }
  const std::string_view stamp = std::string_view(name).substr(base.size());
  return stamp[0] == '_' && AllDigits(stamp.substr(1, 8)) && stamp[9] == '_' &&
         AllDigits(stamp.substr(10, 6)) && stamp.substr(16) == kCopyExtension;
}

std::vector<std::string> ListBackupCopies(const std::string& folder,
                                          const std::string& database_file) {
  std::vector<std::string> copies;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened counts as one without copies, so the caller then has nothing to
  // rotate.
  if (dir == nullptr) {
    return copies;
  }
  const std::string base = BaseNameOf(database_file);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st {};
    if (IsBackupCopyOf(name, base) &&
        ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      copies.push_back(name);
    }
  }
  ::closedir(dir);
  // The time stamp sorts like the time, so the oldest copy comes first.
  std::sort(copies.begin(), copies.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return copies;
}

BackupFileOps DefaultBackupFileOps() { return {RemoveFile, CopyFileContents}; }

// Returned by reference, so operations assigned here serve every later backup until they are
// replaced again.
BackupFileOps& BackupFiles() {
  static BackupFileOps ops = DefaultBackupFileOps();
  return ops;
}

std::string MakeBackupCopy(const std::string& database_file, const std::string& folder,
                           int32_t count, TDateTime when) {
  try {
    ForcePrivateFolder(folder);
  } catch (const Exception&) {
    // The copy below fails with the reason when the folder is really missing.
  }
  const std::string dir = WithSeparator(folder);
  // The partial copies of backups that were killed (each opens with the password of its time).
  (void)RemoveStaleTempFiles(folder, kTempPrefix, AppClock().Now());
  std::vector<std::string> copies = ListBackupCopies(folder, database_file);
  // One place is left for the new copy. With count 3 and five copies present, two may stay, so the
  // three oldest go and the new one makes three again.
  const size_t keep_before = count < 1 ? 0 : static_cast<size_t>(count) - 1;
  size_t first = 0;
  while (copies.size() - first > keep_before) {
    // The list holds bare names, hence the folder in front. An exception here leaves before the
    // copy is made, but the older copies already removed stay removed.
    BackupFiles().remove_file(dir + copies[first]);
    ++first;
  }
  const std::string target = dir + BackupCopyName(database_file, when);
  BackupFiles().copy_file(database_file, target);
  return target;
}

}  // namespace pelorin::shell
