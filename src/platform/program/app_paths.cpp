/*
 * Translates paths between the stored form with the "%APP%" macro and the form used on this
 * system; the one-argument versions pass ProgramFolder to the others.
 */
#include "platform/program/app_paths.h"

#include <algorithm>

#include "platform/program/program_paths.h"

namespace pelorin {

namespace {

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

}  // namespace

std::string ExpandAppPath(const std::string& path, const std::string& program_folder) {
  std::string result = path;
  if (const size_t at = result.find(kAppPathMacro); at != std::string::npos) {
    std::string folder = WithoutTrailingSeparator(program_folder);
    // The macro is followed by its own separator: with "/" kept, "%APP%\a.db" would become
    // "//a.db" instead of "/a.db".
    if (folder == "/") folder.clear();
    result.replace(at, sizeof(kAppPathMacro) - 1, folder);
  }
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string CollapseAppPath(const std::string& path, const std::string& program_folder) {
  std::string normalized = path;
  std::replace(normalized.begin(), normalized.end(), '\\', '/');
  normalized = WithoutTrailingSeparator(normalized);
  const std::string folder = WithoutTrailingSeparator(program_folder);
  // Such a folder gives no useful prefix; under "/" every absolute path would count as inside.
  if (folder.empty() || folder == "/" || folder == ".") {
    return WithoutTrailingSeparator(path);
  }
  if (normalized == folder) return kAppPathMacro;
  // With the folder "/opt/app", "/opt/app/db/a" becomes "%APP%\db\a"; the separator test keeps
  // "/opt/app2/a" out.
  if (normalized.size() > folder.size() && normalized.compare(0, folder.size(), folder) == 0 &&
      normalized[folder.size()] == '/') {
    std::string rest = normalized.substr(folder.size());
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return kAppPathMacro + rest;
  }
  return WithoutTrailingSeparator(path);
}

std::string ExpandAppPath(const std::string& path) { return ExpandAppPath(path, ProgramFolder()); }

std::string CollapseAppPath(const std::string& path) {
  return CollapseAppPath(path, ProgramFolder());
}

}  // namespace pelorin
