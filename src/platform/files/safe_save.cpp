#include "platform/files/safe_save.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files/checked_io.h"
#include "platform/files/file_share.h"
#include "platform/files/rewrite_in_place.h"
#include "platform/files/save_leftovers.h"
#include "platform/files/temp_file.h"

namespace pelorin {

namespace {

void Inject(const SafeSaveOptions& options, SafeSaveStep step, const std::string& what) {
  if (!options.fault_injector) return;
  if (const int error = options.fault_injector(step); error != 0) throw SystemError(what, error);
}

bool IsPermissionError(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP;
}

// The names of the target's extended attributes (none when the file system has none).
std::vector<std::string> AttributeNames(const std::string& target) {
  std::vector<char> list;
  for (;;) {
    const ssize_t size = ::listxattr(target.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP || errno == EOPNOTSUPP) return {};
      ThrowLastSystemError("Cannot list the attributes of " + target);
    }
    list.resize(static_cast<size_t>(size));
    const ssize_t got = ::listxattr(target.c_str(), list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) ThrowLastSystemError("Cannot list the attributes of " + target);
  }
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    const size_t length = ::strnlen(list.data() + at, list.size() - at);
    if (length > 0) names.emplace_back(list.data() + at, length);
    at += length + 1;
  }
  return names;
}

// Gives the new file the old one's owner, group, extended attributes and mode. Returns why
// that is not possible for this saver (then the target is rewritten in place), or an empty
// text when the new file carries them all; other failures raise.
std::string KeepAttributes(int fd, const std::string& temp_path, const std::string& target,
                           const struct stat& old_stat) {
  struct stat new_stat;
  if (::fstat(fd, &new_stat) != 0) ThrowLastSystemError("Cannot read the state of " + temp_path);
  if (new_stat.st_uid != old_stat.st_uid || new_stat.st_gid != old_stat.st_gid) {
    if (::fchown(fd, old_stat.st_uid, old_stat.st_gid) != 0) {
      if (errno != EPERM) ThrowLastSystemError("Cannot set the owner of " + temp_path);
      return "the new file cannot be given its owner and group";
    }
  }
  for (const std::string& name : AttributeNames(target)) {
    std::vector<char> value;
    for (;;) {
      const ssize_t size = ::getxattr(target.c_str(), name.c_str(), nullptr, 0);
      if (size < 0) {
        if (errno == ENODATA) break;  // removed meanwhile
        if (IsPermissionError(errno)) return "the attribute " + name + " cannot be read";
        ThrowLastSystemError("Cannot read the attribute " + name + " of " + target);
      }
      value.resize(static_cast<size_t>(size));
      const ssize_t got = ::getxattr(target.c_str(), name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<size_t>(got));
        break;
      }
      if (errno != ERANGE) ThrowLastSystemError("Cannot read the attribute " + name);
    }
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      if (IsPermissionError(errno)) return "the attribute " + name + " cannot be kept";
      ThrowLastSystemError("Cannot set the attribute " + name + " of " + temp_path);
    }
  }
  // Last: a change of owner clears the set-user and set-group bits.
  if (::fchmod(fd, old_stat.st_mode & 07777) != 0) {
    ThrowLastSystemError("Cannot set the mode of " + temp_path);
  }
  return {};
}

// A copy that the target's other writers can read and remove, so that whoever may write the
// target may also finish its rewrite: the target's group and mode (without execution bits) where
// the saver may give them; the content is the target's own, no more secret than the target. A
// copy that cannot have the target's group gets no rights for its own group: the next open
// finishes a rewrite only from a copy that nobody may change who may not write the target.
void ShareLikeTarget(int fd, const struct stat& target) {
  const bool same_group = ::fchown(fd, static_cast<uid_t>(-1), target.st_gid) == 0;
  (void)::fchmod(fd, target.st_mode & (same_group ? 0666 : 0606));
}

// Makes the flushed copy a recovery copy of the target: under the rewrite's turn, older copies
// of the target go first, then the record is written behind the content and flushed.
void RecordRewrite(TempFile& temp, uint64_t content_size, const std::string& target, int target_fd,
                   const std::string& prefix) {
  const std::optional<FileIdentity> identity = FileIdentity::OfFd(target_fd);
  if (!identity) ThrowLastSystemError("Cannot read the state of " + target);
  DiscardRecoveryCopies(target, *identity, prefix, temp.Path());
  RewriteRecord record;
  record.content_size = content_size;
  record.target = *identity;
  const size_t slash = target.find_last_of('/');
  record.target_name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string bytes = record.Encode();
  if (::lseek(temp.Fd(), static_cast<off_t>(content_size), SEEK_SET) < 0) {
    ThrowLastSystemError("Cannot write " + temp.Path());
  }
  WriteAll(temp.Fd(), bytes, temp.Path());
  SyncFile(temp.Fd(), temp.Path());
}

}  // namespace

SafeSaveError::SafeSaveError(const std::string& message, int error_number,
                             bool new_content_in_place)
    : SystemError(WholeText{}, message, error_number),
      new_content_in_place_(new_content_in_place) {}

SafeSaveResult SaveFileSafely(const std::string& target, const std::string& content,
                              const SafeSaveOptions& options) {
  return SaveFileSafely(
      target,
      [&content](int fd, const std::string& temp_path) { WriteAll(fd, content, temp_path); },
      options);
}

SafeSaveResult SaveFileSafely(
    const std::string& target_name,
    const std::function<void(int fd, const std::string& temp_path)>& write,
    const SafeSaveOptions& options) {
  const std::string target = ResolveSaveTarget(target_name);
  const std::string folder = FolderOf(target);
  struct stat old_stat;
  const bool existed = ::stat(target.c_str(), &old_stat) == 0;
  const std::string kept =
      existed ? "; the previous copy is kept in " + target : "; the file was not created";

  SafeSaveResult result;
  TempFile temp;
  UniqueFd target_fd;  // for a rewrite in place
  RewriteTurn turn;
  uint64_t content_size = 0;
  try {
    Inject(options, SafeSaveStep::CreateTemporary, "Cannot create a temporary file in " + folder);
    temp = CreateTempFile(folder, options.temp_prefix);
    if (existed && old_stat.st_nlink > 1) {
      result.reason = "it has " + std::to_string(old_stat.st_nlink) + " hard links";
    } else if (existed) {
      result.reason = KeepAttributes(temp.Fd(), temp.Path(), target, old_stat);
    } else if (::fchmod(temp.Fd(), options.mode) != 0) {
      ThrowLastSystemError("Cannot set the mode of " + temp.Path());
    }
    if (!result.reason.empty()) {
      result.method = SafeSaveMethod::RewrittenInPlace;
      // Opened before anything is written, so that a file the saver may not write fails the
      // save with the old content untouched.
      target_fd = UniqueFd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
      if (!target_fd.IsOpen()) ThrowLastSystemError("Cannot open " + target + " for writing");
      ShareLikeTarget(temp.Fd(), old_stat);
    }

    Inject(options, SafeSaveStep::Write, "Cannot write " + temp.Path());
    write(temp.Fd(), temp.Path());
    if (result.method == SafeSaveMethod::RewrittenInPlace) {
      struct stat written;
      if (::fstat(temp.Fd(), &written) != 0) {
        ThrowLastSystemError("Cannot read the state of " + temp.Path());
      }
      content_size = static_cast<uint64_t>(written.st_size);
      // Readers of the target wait from here until it is rewritten; those still reading are
      // waited for.
      turn = RewriteTurn::ForRewriting(target_fd.Get(), target, options.reader_wait_ms);
    }
    Inject(options, SafeSaveStep::Flush, "Cannot flush " + temp.Path());
    SyncFile(temp.Fd(), temp.Path());
    if (result.method == SafeSaveMethod::RewrittenInPlace) {
      // A full disk fails the save here, with the old content untouched, rather than in the
      // middle of the rewrite.
      MakeRoomForRewrite(target_fd.Get(), content_size, target);
      // The content is on disk before the record that vouches for it.
      Inject(options, SafeSaveStep::RecordRewrite, "Cannot write " + temp.Path());
      RecordRewrite(temp, content_size, target, target_fd.Get(), options.temp_prefix);
    }
    Inject(options, SafeSaveStep::Close, "Cannot close " + temp.Path());
    temp.Descriptor().Close(temp.Path());
    if (result.method == SafeSaveMethod::Replaced) {
      Inject(options, SafeSaveStep::Replace, "Cannot replace " + target);
      if (::rename(temp.Path().c_str(), target.c_str()) != 0) {
        ThrowLastSystemError("Cannot replace " + target);
      }
      temp.Keep();
    } else {
      // The copy's name must be on disk before the target's bytes change.
      SyncFolder(folder);
    }
  } catch (const SystemError& error) {
    temp.Remove();
    throw SafeSaveError("Cannot save " + target + ": " + error.Message() + kept,
                        error.ErrorNumber(), false);
  }

  if (result.method == SafeSaveMethod::RewrittenInPlace) {
    // From the first rewritten byte until the target is flushed, the recovery copy beside it is
    // the one complete copy: on failure it stays, the message names it, and the next open of
    // the target finishes the rewrite from it.
    try {
      UniqueFd source(::open(temp.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      if (!source.IsOpen()) ThrowLastSystemError("Cannot open " + temp.Path());
      RewriteFromCopy(source.Get(), temp.Path(), content_size, target_fd.Get(), target, [&] {
        Inject(options, SafeSaveStep::RewriteInPlace, "Cannot write " + target);
      });
      Inject(options, SafeSaveStep::FlushTarget, "Cannot flush " + target);
      SyncFile(target_fd.Get(), target);
      // The turn lives in the descriptor's locks: it ends before the descriptor closes.
      turn.End();
      target_fd.Close(target);
    } catch (const SystemError& error) {
      const std::string copy = temp.Path();
      temp.Keep();
      throw SafeSaveError("Cannot save " + target + ": " + error.Message() + "; " + target +
                              " may be damaged, the new content is kept whole in " + copy +
                              " and the next open of " + target + " completes the save",
                          error.ErrorNumber(), false);
    }
    // The target is whole and on disk: the copy has done its work. Should it stay (a crash
    // here), the next open finds the target already whole and removes it.
    if (options.fault_injector && options.fault_injector(SafeSaveStep::RemoveCopy) != 0) {
      temp.Keep();
    } else {
      temp.Remove();
    }
  }

  try {
    Inject(options, SafeSaveStep::FlushFolder, "Cannot flush folder " + folder);
    SyncFolder(folder);
  } catch (const SystemError& error) {
    throw SafeSaveError("Cannot save " + target + ": " + error.Message() + "; the new copy is in " +
                            target + " but may not be on disk yet",
                        error.ErrorNumber(), true);
  }
  return result;
}

}  // namespace pelorin
