/*
 * Answers from one stat call, so a dangling link counts as missing.
 */
#include "platform/files/file_exists.h"

#include <sys/stat.h>

namespace pelorin {

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace pelorin
