/*
 * Turns stored attachment names into plain file names and puts attachment contents on disk by way
 * of temporary files. WriteAttachmentInto lets the attachment fill a temporary file, then renames
 * it into place, so a reader of the target finds the old file or the complete new one.
 * MakePrivateTempFolder and RemoveTempFiles begin and end the life of a folder for handed-out
 * files.
 */
#include "editors/attachments/attachment_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "database/attachments/record_attachments.h"
#include "platform/files/temp_file.h"
#include "platform/system/system_error.h"

namespace pelorin {

std::string AttachmentTargetName(std::string_view stored_name, int32_t ordinal) {
  std::string name = SafeFileName(stored_name);
  if (name.empty()) name = "attachment-" + std::to_string(ordinal);
  return name;
}

namespace {

// Puts `from` in the place of `to` without replacing an existing file: EEXIST when one is there.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Other errors, EEXIST among them, go back with errno untouched, because the caller raises from
  // it.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without that flag: a hard link fails the same way on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string WriteAttachmentInto(TPwdFileAttach& attachment, const std::string& folder,
                                const std::string& name, TExistingFile existing) {
  const std::string target = JoinPath(folder.empty() ? "." : folder, name);
  // The temporary file lies in the target's own folder because rename and link cannot cross file
  // systems.
  TempFile temp = CreateTempFile(folder.empty() ? "." : folder, ".pelorin-", ".part");
  attachment.SaveToFile(temp.Path());
  const bool placed = existing == TExistingFile::kReplace
                          ? ::rename(temp.Path().c_str(), target.c_str()) == 0
                          : MoveNoReplace(temp.Path(), target);
  if (!placed) ThrowLastSystemError(target);
  // The temporary name is gone by now and the content belongs to the target, so the cleanup must
  // not run.
  temp.Keep();
  return target;
}

std::string MakePrivateTempFolder(const std::string& prefix) {
  std::string base;
  if (const char* runtime = ::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) base = runtime;
  }
  if (base.empty()) {
    const char* tmp = ::getenv("TMPDIR");
    base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  }
  // mkdtemp overwrites the six X characters in this string, which then is the path returned.
  std::string pattern = JoinPath(base, prefix + "XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) ThrowLastSystemError(pattern);
  // mkdtemp makes it 0700 already; a umask cannot widen that.
  return pattern;
}

void RemoveTempFiles(const std::string& folder, const std::vector<std::string>& files) noexcept {
  // Files go first because rmdir fails on a folder that still holds entries.
  for (const std::string& file : files) ::unlink(file.c_str());
  if (!folder.empty()) ::rmdir(folder.c_str());
}

}  // namespace pelorin
