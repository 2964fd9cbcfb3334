#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace pelorin::testing_support {

// The "VmFlags" line of /proc/self/smaps for the mapping that holds `address` ("dd" marks a
// mapping left out of core dumps, "lo" a locked one); empty when no mapping holds it.
inline std::string VmFlagsAt(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > 8) {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.substr(8) + " ";
    }
  }
  return {};
}

// Whether the flags hold the two-letter flag (" dd ", " lo ").
inline bool HasVmFlag(const std::string& flags, const std::string& flag) {
  return flags.find(" " + flag + " ") != std::string::npos;
}

}  // namespace pelorin::testing_support
