/*
 * Answers from the file behind the key, without a trial write: missing keys, policy keys and hives
 * that must be trusted are refused first, then the file's and its folder's permissions decide.
 */
#include "integration/browsers/key_write_access.h"

#include <unistd.h>

#include "integration/browsers/browser_files.h"

namespace pelorin::browsers {

bool CanWriteKey(RegistryRoot root, const std::string& key) {
  if (!registry::KeyExists(root, key) || registry::IsPolicyPath(key)) return false;
  bool must_be_trusted = false;
  const std::string file = registry::HiveFile(root, key, &must_be_trusted);
  if (must_be_trusted) return false;
  // A change replaces the file through its folder.
  const std::string folder = FolderWithSlash(file);
  // An empty folder means the current one, so "." is tested in its place.
  return ::access(file.c_str(), W_OK) == 0 &&
         ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace pelorin::browsers
