/*
 * Walks the numeric folders under the proc root and names each process from the first source that
 * answers. ListProcesses filters the entries and hands each folder to ImageName, which falls back
 * from one source to the next while the result is empty. A source that cannot be read yields an
 * empty string, so one vanished process does not fail the whole list.
 */
#include "platform/system/process_list.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/files/checked_io.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

// Enough of a command line or a short name for the first word.
constexpr size_t kReadLimit = 4096;

std::string FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExecutableLinkName(const std::string& folder) {
  char target[PATH_MAX];
  // readlink writes no terminator, so the view below is built from the returned length.
  const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  std::string_view path(target, static_cast<size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  return FileNamePart(path);
}

std::string ReadSmallFile(const std::string& path) {
  try {
    return ReadFileBytes(path, kReadLimit);
  } catch (const Exception&) {
    return {};  // the process ended, or its file may not be read
  }
}

std::string ImageName(const std::string& folder) {
  std::string name = ExecutableLinkName(folder);
  if (!name.empty()) return name;
  const std::string command_line = ReadSmallFile(folder + "/cmdline");
  // The words of cmdline are separated by null bytes, so c_str() cuts after the first: "/bin/sh",
  // null, "-c" gives "sh".
  name = FileNamePart(std::string_view(command_line.c_str()));
  if (!name.empty()) return name;
  // The kernel ends this name with a newline, which must not become part of the image name.
  std::string comm = ReadSmallFile(folder + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

}  // namespace

std::vector<ProcessEntry> ListProcesses(const std::string& proc_root) {
  DIR* directory = ::opendir(proc_root.c_str());
  if (directory == nullptr) ThrowLastSystemError("Cannot list the running processes.");
  std::vector<ProcessEntry> processes;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    // Entries such as "self" are skipped, and at most nine digits keep stol and pid_t from
    // overflowing.
    if (name.empty() || name.size() > 9 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const std::string folder = proc_root + "/" + std::string(name);
    std::string image = ImageName(folder);
    if (image.empty()) continue;  // ended meanwhile
    processes.push_back({std::move(image), static_cast<pid_t>(std::stol(std::string(name)))});
  }
  ::closedir(directory);
  // readdir promises no order, so sorting gives callers a stable one.
  std::sort(processes.begin(), processes.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return processes;
}

}  // namespace pelorin
