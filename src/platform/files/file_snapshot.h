#pragma once

#include <sys/stat.h>

#include <string>

namespace pelorin {

// What tells whether a file changed since it was last read: its identity, size and change time.
struct FileSnapshot {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long mtime_ns = 0;
  long long ctime_ns = 0;

  static FileSnapshot Of(const std::string& path);
  bool operator==(const FileSnapshot&) const = default;
};

}  // namespace pelorin
