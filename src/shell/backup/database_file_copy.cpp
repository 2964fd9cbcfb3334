/*
 * Copies a database file either over a file the user chose, after a sharing check, or to a new
 * name that an empty file reserves first.
 */
#include "shell/backup/database_file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/files/checked_io.h"
#include "platform/files/file_share.h"
#include "platform/files/path_exists.h"
#include "platform/system/system_error.h"
#include "shell/databases/backup_copies.h"

namespace pelorin::shell {

void CopyDatabaseFile(const std::string& source, const std::string& target, CopyTarget kind) {
  if (kind == CopyTarget::kChosenFile) {
    if (PathExists(target, Links::DoNotFollow) &&
        SharedFile::WouldConflict(target, FileAccess::Write, FileShare::DenyNone)) {
      throw SharingViolation(target);
    }
    BackupFiles().copy_file(source, target);
    return;
  }
  // The name is taken first, so that nobody else's file can come under it before the rename.
  {
    // O_EXCL makes the open fail if the name exists, even as a symbolic link. The descriptor
    // closes at the block's end, but the empty file keeps the name taken.
    UniqueFd placeholder(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!placeholder.IsOpen()) ThrowLastSystemError("Cannot create file " + target);
  }
  try {
    BackupFiles().copy_file(source, target);
  } catch (...) {
    ::unlink(target.c_str());
    throw;
  }
}

}  // namespace pelorin::shell
