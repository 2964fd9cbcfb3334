#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace pelorin {

// A file's time as nanoseconds since the epoch.
inline int64_t TimespecNs(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What a file's (or folder's) status tells of it between two looks: the same file (device and
// inode) of the same size and times. Equal stamps mean unchanged only once the later time is
// old enough that a change in the same clock tick would have shown (see LastChangeNs).
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  static FileStamp Of(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), st.st_size,
            TimespecNs(st.st_mtim), TimespecNs(st.st_ctim)};
  }
  // The later of the modification and the change time.
  int64_t LastChangeNs() const { return std::max(modified_ns, changed_ns); }
  bool operator==(const FileStamp&) const = default;
};

}  // namespace pelorin
