/*
 * Answers what stands at a path with one stat or lstat call per question, so an answer holds only
 * for the moment of that call.
 */
#include "platform/files/path_exists.h"

#include <sys/stat.h>

#include <cerrno>

namespace pelorin {

bool PathExists(const std::string& path, Links links, LookupFailure failure) {
  struct stat st {};
  const int result =
      links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (result == 0) return true;
  // With CountsAsPresent, EACCES or ELOOP gives true; ENOENT still gives false.
  return failure == LookupFailure::CountsAsPresent && errno != ENOENT;
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace pelorin
