/*
 * Picks the user's folder from the environment, makes it when missing and checks it on each call,
 * whether new or found, before the path is handed out.
 */
#include "platform/shared_objects/runtime_folder.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/exception.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

void CheckPrivateFolder(const std::string& folder) {
  struct stat st {};
  // lstat looks at a link itself, so a link in the folder's place fails the directory test below
  // instead of being followed.
  if (::lstat(folder.c_str(), &st) != 0) ThrowLastSystemError("Cannot use the folder " + folder);
  // 077 covers all group and other bits: mode 0700 passes, while 0750 leaves 050 and throws.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    throw Exception("The folder " + folder +
                    " is not a private folder of this user; the program will not use it.");
  }
}

std::string MakePrivateFolder(const std::string& folder) {
  // An entry that exists already is no failure yet; the check below decides on it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    ThrowLastSystemError("Cannot create the folder " + folder);
  }
  CheckPrivateFolder(folder);
  return folder;
}

}  // namespace

std::string UserRuntimeFolder() {
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return MakePrivateFolder(std::string(runtime) + "/pelorin");
  }
  return MakePrivateFolder("/tmp/pelorin-" + std::to_string(::getuid()));
}

}  // namespace pelorin
