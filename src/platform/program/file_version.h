#pragma once

#include <cstdint>
#include <string>

namespace pelorin {

// The file version of a program: Linux executables carry no version resource, so the build
// writes a version record into the program ("PELORIN-FILE-VERSION:" and four numbers
// "a.b.c.d"), and GetFileVersion reads the first well-formed record of the file. The two
// halves are as Windows gives them: most significant = a << 16 | b, least = c << 16 | d.
// False (both 0) when the file cannot be read or holds no record.
[[nodiscard]] bool GetFileVersion(const std::string& file_name, uint32_t& most_significant,
                                  uint32_t& least_significant);

// The text that marks the record (followed by "a.b.c.d" and a zero byte).
inline constexpr char kFileVersionMarker[] = "PELORIN-FILE-VERSION:";

}  // namespace pelorin
