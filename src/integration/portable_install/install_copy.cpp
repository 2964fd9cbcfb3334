/*
 * Copies the files of an install to the device, one at a time and in the order given. Each source
 * is read through one open descriptor into a temporary file, which the safe-save helper puts in
 * the target's place, and the permission bits are set last. Failures of a copy come out as the one
 * "Cannot copy file" exception, with the cause appended. The first failure ends a run over several
 * files and leaves the files already copied where they are.
 */
#include "integration/portable_install/install_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "crypto/exception.h"
#include "gui/languages/resource_strings.h"
#include "platform/files/checked_io.h"
#include "platform/files/safe_save.h"
#include "platform/settings/database_locations.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr size_t kCopyChunk = 1u << 20;

std::string NamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void RaiseCopyError(const std::string& source, const std::string& folder,
                                 const std::string& reason) {
  throw Exception(
      FormatText(LoadResString("Cannot copy file '%s' into folder '%s'"), {source, folder}) + "\r" +
      reason);
}

// Works in pieces of 1 MiB (1 << 20 bytes), so memory use does not grow with the file. A read
// interrupted by a signal is repeated; other read errors are reported against the source, while
// writing is given the temporary path.
void CopyContent(int from, int to, const std::string& source, const std::string& temp_path) {
  std::string buffer(kCopyChunk, '\0');
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SystemError(source, errno);
    if (got == 0) return;
    WriteAll(to, buffer.data(), static_cast<size_t>(got), temp_path);
  }
}

}  // namespace

void CopyInstallFile(const std::string& source, const std::string& target_folder,
                     const std::string& target_name) {
  std::string folder = target_folder;
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  // With one trailing slash dropped, "/media/STICK/" and "a.txt" give "/media/STICK/a.txt", and
  // the root "/" gives "/a.txt".
  const std::string target = folder + "/" + (target_name.empty() ? NamePart(source) : target_name);
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen()) RaiseCopyError(source, target_folder, SystemErrorText(errno));
  struct stat source_status;
  // The status comes from the open descriptor, so the mode and the bytes belong to the same file
  // even if the path is replaced meanwhile. Folders and devices are refused.
  if (::fstat(in.Get(), &source_status) != 0 || !S_ISREG(source_status.st_mode)) {
    RaiseCopyError(source, target_folder, SystemErrorText(errno != 0 ? errno : EINVAL));
  }
  // The set-user-ID and set-group-ID bits are not carried to the device: 04755 becomes 0755.
  const mode_t mode = source_status.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
  try {
    struct stat target_status;
    // lstat does not follow a link at the target, so the mode of a file elsewhere is not changed
    // through it. A read-only target of 0444 becomes 0644 here, for instance a database that
    // SetReadOnlyAttribute closed in an earlier install.
    if (::lstat(target.c_str(), &target_status) == 0 && S_ISREG(target_status.st_mode) &&
        (target_status.st_mode & S_IWUSR) == 0) {
      CheckResult(::chmod(target.c_str(), (target_status.st_mode & 07777) | S_IWUSR) == 0 ? 0
                                                                                          : -errno);
    }
    SafeSaveOptions options;
    // The owner may write while the copy is being made, even when the source is read-only: 0444 is
    // created as 0644, and the chmod after the save takes it back to 0444.
    options.mode = mode | S_IWUSR;
    options.temp_prefix = "ZQIN";
    (void)SaveFileSafely(
        target,
        [&](int fd, const std::string& temp_path) { CopyContent(in.Get(), fd, source, temp_path); },
        options);
    // The permission bits as the source has them (the program stays executable). A file
    // system without them (FAT) keeps its own, which is no reason to fail the copy.
    (void)::chmod(target.c_str(), mode);
  } catch (const SystemError& e) {
    // Handled before the general case so that the reason is the system's text for the error
    // number; other exceptions bring their own message.
    RaiseCopyError(source, target_folder, SystemErrorText(e.ErrorNumber()));
  } catch (const std::exception& e) {
    RaiseCopyError(source, target_folder, e.what());
  }
}

void CopyInstallFiles(const std::vector<InstallFile>& files, const std::string& target_folder) {
  std::string folder = target_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (const InstallFile& file : files) {
    const size_t slash = file.target.find_last_of('/');
    std::string into = folder;
    // "Reports/Passwords/a.rpt" is split into the subfolder "Reports/Passwords", which is made
    // first, and the name "a.rpt". A target without a slash goes straight into the target folder,
    // which must exist already.
    if (slash != std::string::npos) {
      into += file.target.substr(0, slash);
      ForceFolder(into);
    }
    CopyInstallFile(file.source, into,
                    slash == std::string::npos ? file.target : file.target.substr(slash + 1));
  }
}

// Clears the write bit for owner, group and others and keeps the rest: 0644 becomes 0444, 0755
// becomes 0555.
void SetReadOnlyAttribute(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 ||
      ::chmod(path.c_str(), st.st_mode & 07777 & ~kWriteBits) != 0) {
    throw SystemError(path, errno);
  }
}

}  // namespace pelorin
