#pragma once

#include <string>

namespace pelorin {

// Creates the file (mode 0600; an existing file keeps its mode and is truncated) and writes the
// bytes of `text`. Failures raise SystemError naming the file.
void WriteTextFile(const std::string& file_name, const std::string& text);

}  // namespace pelorin
