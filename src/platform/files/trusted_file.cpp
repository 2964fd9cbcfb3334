/*
 * Checks that a file and the folders above it belong to root, or to one extra owner set for tests,
 * and that their mode bits do not let others change them. The first test that fails ends the walk
 * and gives the reason.
 */
#include "platform/files/trusted_file.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>

#include "platform/files/checked_io.h"

namespace pelorin {

namespace {

// Zero is root's own uid, so the default admits no further owner.
std::atomic<uid_t> g_extra_owner{0};

bool OwnerTrusted(uid_t owner) { return owner == 0 || owner == g_extra_owner.load(); }

}  // namespace

void SetTrustedOwnerForTesting(uid_t owner) { g_extra_owner.store(owner); }

bool IsTrustedSystemFile(const std::string& path, std::string* why) {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  char resolved[PATH_MAX];
  // Links are resolved first, so that the walk below covers the folders that really hold the file.
  if (::realpath(path.c_str(), resolved) == nullptr) return refuse(path + " cannot be found");
  std::string current = resolved;
  struct stat st;
  if (::stat(current.c_str(), &st) != 0) return refuse(path + " cannot be read");
  if (!S_ISREG(st.st_mode)) return refuse(path + " is not a regular file");
  if (!OwnerTrusted(st.st_uid)) return refuse(path + " is not owned by root");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return refuse(path + " can be written by others");
  for (;;) {
    const std::string folder = FolderOf(current);
    if (::stat(folder.c_str(), &st) != 0) return refuse(folder + " cannot be read");
    if (!OwnerTrusted(st.st_uid)) return refuse(folder + " is not owned by root");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
      return refuse(folder + " can be written by others");
    }
    if (folder == "/" || folder == current) break;
    current = folder;
  }
  return true;
}

}  // namespace pelorin
