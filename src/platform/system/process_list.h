#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pelorin {

// One running process: the file name of its executable (without the folder) and its id.
struct ProcessEntry {
  std::string image_name;
  pid_t pid = 0;
};

// Every running process, read from `proc_root` (the proc file system; tests give a folder of
// their own). The image name is that of the executable's link ("exe", without " (deleted)");
// where the link may not be read (another user's process) the name of the first command-line
// word, else the kernel's short name ("comm"). Processes that end while the list is read are
// left out. Throws SystemError when the folder cannot be read.
std::vector<ProcessEntry> ListProcesses(const std::string& proc_root = "/proc");

}  // namespace pelorin
