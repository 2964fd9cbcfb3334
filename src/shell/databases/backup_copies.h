#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/text_time/date_time.h"

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

// Where the backup copies of one database go and how many are kept, or none at all.
struct BackupPlan {
  bool enabled = false;
  std::string folder;  // "%APP%" expanded, no trailing separator required
  int32_t count = 0;   // copies kept after a save; below 1 keeps one
};

// The plan for a database: its own settings when it has them (option bit 2: bit 4 switches the
// copies on, its folder and number of copies), else the program's ("BackupOnSave" unless the
// policy "DisableAutoBackup", the policy "AutoBackupFolder" else the backup folder, "BackupCnt").
BackupPlan PlanBackup(const TPwdBase& db);

// The name of the copy of `database_file` made at `when` (local time): the file's name without
// folder and extension, "_YYYYMMDD_HHMMSS.zqb". RJV1.dat on 31 January 2024 at 23:59:58 gives
// "RJV1_20240131_235958.zqb".
std::string BackupCopyName(const std::string& database_file, TDateTime when);
// Whether `name` (without folder) is a copy of the database whose base name (file name without
// folder and extension) is `base`: the base exactly, "_", eight digits, "_", six digits, ".zqb".
// So the copies of RJV10.dat are never taken for copies of RJV1.dat.
bool IsBackupCopyOf(const std::string& name, const std::string& base);
// The copies of the database file in the folder (ordinary files only), oldest first.
std::vector<std::string> ListBackupCopies(const std::string& folder,
                                          const std::string& database_file);

// The file operations of a backup; tests put failing ones in their place.
struct BackupFileOps {
  // Deletes a file; throws pelorin::SystemError naming it on failure.
  std::function<void(const std::string& path)> remove_file;
  // Copies `source` to `target` (replacing a file of that name), creating it 0600; throws on
  // failure, leaving no partial copy under the target's name.
  std::function<void(const std::string& source, const std::string& target)> copy_file;
};
// The file operations of the run (a test may put its own); backups are made on the GUI thread,
// the only one that may touch them.
BackupFileOps& BackupFiles();
// The real operations (what BackupFiles() holds until a test changes it).
BackupFileOps DefaultBackupFileOps();

// Rotates and copies: removes the oldest copies while at least `count` remain (all of them for a
// count below 1), then copies the database file in under the name for `when`. The folder is
// created first (a failure there shows in the copy), and the stale temporary files of copies
// that were killed are removed from it (see RemoveStaleTempFiles). Returns the path of the new
// copy. A copy that cannot be deleted throws, and no new copy is made then.
std::string MakeBackupCopy(const std::string& database_file, const std::string& folder,
                           int32_t count, TDateTime when);

}  // namespace pelorin::shell
