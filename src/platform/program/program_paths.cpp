/*
 * Keeps the program's own file names in one process-wide record under a mutex; the program path
 * falls back to the module file name, from which the folder is derived.
 */
#include "platform/program/program_paths.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>

#include "platform/files/checked_io.h"
#include "platform/program/program_launcher.h"

namespace pelorin {

namespace {

struct Paths {
  std::mutex mutex;
  std::string module_file_name;
  std::string program_path;
};

Paths& Globals() {
  static Paths paths;
  return paths;
}

// The running file, or the launcher that started it.
std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  // readlink writes no terminating zero, so the length delimits the text.
  if (length <= 0) return {};
  return LauncherOf(std::string(buffer, static_cast<size_t>(length)));
}

}  // namespace

std::string ModuleFileName() {
  Paths& paths = Globals();
  std::lock_guard lock(paths.mutex);
  // Empty means not known yet: a failed lookup is tried again at the next call, and setting ""
  // brings back the lookup.
  if (paths.module_file_name.empty()) paths.module_file_name = ExecutablePath();
  return paths.module_file_name;
}

void SetModuleFileName(const std::string& file_name) {
  Paths& paths = Globals();
  std::lock_guard lock(paths.mutex);
  paths.module_file_name = file_name;
}

std::string ProgramPath() {
  {
    // The inner scope releases the mutex before ModuleFileName locks it; it is not recursive.
    Paths& paths = Globals();
    std::lock_guard lock(paths.mutex);
    if (!paths.program_path.empty()) return paths.program_path;
  }
  return ModuleFileName();
}

void SetProgramPath(const std::string& path) {
  Paths& paths = Globals();
  std::lock_guard lock(paths.mutex);
  paths.program_path = path;
}

std::string ProgramFolder() { return FolderOf(ModuleFileName()); }

}  // namespace pelorin
