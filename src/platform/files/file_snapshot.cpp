/*
 * Records a file's identity, size and times from one stat call, to compare with another look.
 */
#include "platform/files/file_snapshot.h"

namespace pelorin {

FileSnapshot FileSnapshot::Of(const std::string& path) {
  FileSnapshot snapshot;
  struct stat st;
  // Any failure gives the default snapshot, so two failed looks compare equal.
  if (::stat(path.c_str(), &st) != 0) return snapshot;
  snapshot.exists = true;
  snapshot.device = st.st_dev;
  snapshot.inode = st.st_ino;
  snapshot.size = st.st_size;
  snapshot.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  snapshot.ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return snapshot;
}

}  // namespace pelorin
