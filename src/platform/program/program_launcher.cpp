/*
 * Finds the launcher of a program file by cutting the suffix, and falls back to the given name
 * when no executable regular file is there.
 */
#include "platform/program/program_launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace pelorin {

std::string LauncherOf(const std::string& program_file) {
  constexpr std::string_view suffix = kLaunchedProgramSuffix;
  const size_t slash = program_file.find_last_of('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // A file named just ".bin" is returned as it is, since cutting would leave no name.
  if (program_file.size() <= name_start + suffix.size() ||
      std::string_view(program_file).substr(program_file.size() - suffix.size()) != suffix) {
    return program_file;
  }
  std::string launcher = program_file.substr(0, program_file.size() - suffix.size());
  struct stat st;
  if (::stat(launcher.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::access(launcher.c_str(), X_OK) != 0) {
    return program_file;
  }
  return launcher;
}

}  // namespace pelorin
