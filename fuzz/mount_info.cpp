// Fuzz target of the mount table reader that lists the drives of the install to a removable
// device: any bytes must parse without crashing or hanging, and every mount it gives has an
// absolute mount point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "integration/portable_install/drive_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const pelorin::MountEntry& mount : pelorin::ParseMountInfo(bytes)) {
    if (mount.mount_point.empty() || mount.mount_point.front() != '/') std::abort();
    if (mount.mount_point.size() > size) std::abort();
  }
  return 0;
}
