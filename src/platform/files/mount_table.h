#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// The process's mount table.
inline constexpr char kMountInfoPath[] = "/proc/self/mountinfo";

// One line of the mount table (/proc/self/mountinfo).
struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;         // the part of the file system mounted there
  std::string mount_point;  // with the kernel's octal escapes undone
  std::string fs_type;
  std::string source;  // "/dev/sdb1", "tmpfs", ...
};

// Every well-formed line of a mountinfo text; other lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The mount table as it is now; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable(const std::string& path = kMountInfoPath);

// Tells when a file system is mounted or unmounted: the kernel marks the open mount table for
// poll() (POLLPRI) at every change of it.
class MountTableWatch {
 public:
  explicit MountTableWatch(const std::string& path = kMountInfoPath);
  ~MountTableWatch();
  MountTableWatch(const MountTableWatch&) = delete;
  MountTableWatch& operator=(const MountTableWatch&) = delete;

  // Whether the table could be opened for watching.
  bool Valid() const { return fd_ >= 0; }
  // True once for the changes since the previous call (or since the watch was made); never
  // waits.
  [[nodiscard]] bool TakeChange();

 private:
  int fd_ = -1;
};

}  // namespace pelorin
