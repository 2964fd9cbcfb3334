/*
 * Saves a file by building the new content under a temporary name and switching names once it has
 * been flushed. Both SaveFileSafely overloads end in the one that takes a writer, which resolves a
 * symbolic link and then calls Inject ahead of each step. Its two try blocks divide at the rename:
 * a SystemError before it leaves the old file in place, one after it finds the new content under
 * the target's name.
 */
#include "platform/safe_save.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/checked_io.h"
#include "platform/temp_file.h"

namespace pelorin {

namespace {

// Follows a symbolic link so that the save replaces the file it points to.
std::string ResolveTarget(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) return resolved;
  }
  return target;
}

// Throws the same type as a real failure, so an injected errno runs through the same catch blocks
// in SaveFileSafely.
void Inject(const SafeSaveOptions& options, SafeSaveStep step, const std::string& what) {
  if (!options.fault_injector) return;
  if (const int error = options.fault_injector(step); error != 0) throw SystemError(what, error);
}

}  // namespace

SafeSaveError::SafeSaveError(const std::string& message, int error_number,
                             bool new_content_in_place)
    : SystemError(message, error_number), new_content_in_place_(new_content_in_place) {}

void SaveFileSafely(const std::string& target, const std::string& content,
                    const SafeSaveOptions& options) {
  SaveFileSafely(
      target,
      [&content](int fd, const std::string& temp_path) { WriteAll(fd, content, temp_path); },
      options);
}

void SaveFileSafely(const std::string& target_name,
                    const std::function<void(int fd, const std::string& temp_path)>& write,
                    const SafeSaveOptions& options) {
  const std::string target = ResolveTarget(target_name);
  // Taken from the resolved target, because rename cannot cross file systems and a link may point
  // into another one.
  const std::string folder = FolderOf(target);
  struct stat old_stat;
  const bool existed = ::stat(target.c_str(), &old_stat) == 0;
  const std::string kept =
      existed ? "; the previous copy is kept in " + target : "; the file was not created";

  TempFile temp;
  try {
    Inject(options, SafeSaveStep::CreateTemporary, "Cannot create a temporary file in " + folder);
    temp = CreateTempFile(folder, options.temp_prefix);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 gives
    // 0644. Unlike a mode given at creation, fchmod is not cut by the umask.
    const mode_t mode = existed ? (old_stat.st_mode & 07777) : options.mode;
    if (::fchmod(temp.Fd(), mode) != 0)
      ThrowLastSystemError("Cannot set the mode of " + temp.Path());

    Inject(options, SafeSaveStep::Write, "Cannot write " + temp.Path());
    write(temp.Fd(), temp.Path());
    Inject(options, SafeSaveStep::Flush, "Cannot flush " + temp.Path());
    // Must precede the rename, or a crash could leave the target's name on data that never reached
    // the disk.
    SyncFile(temp.Fd(), temp.Path());
    Inject(options, SafeSaveStep::Close, "Cannot close " + temp.Path());
    temp.Descriptor().Close(temp.Path());
    Inject(options, SafeSaveStep::Replace, "Cannot replace " + target);
    if (::rename(temp.Path().c_str(), target.c_str()) != 0) {
      ThrowLastSystemError("Cannot replace " + target);
    }
    temp.Keep();
  } catch (const SystemError& error) {
    temp.Remove();
    throw SafeSaveError("Cannot save " + target + ": " + error.Message() + kept,
                        error.ErrorNumber(), false);
  }

  // The rename cannot be taken back, so this handler removes nothing and reports true.
  try {
    Inject(options, SafeSaveStep::FlushFolder, "Cannot flush folder " + folder);
    SyncFolder(folder);
  } catch (const SystemError& error) {
    throw SafeSaveError("Cannot save " + target + ": " + error.Message() + "; the new copy is in " +
                            target + " but may not be on disk yet",
                        error.ErrorNumber(), true);
  }
}

}  // namespace pelorin
