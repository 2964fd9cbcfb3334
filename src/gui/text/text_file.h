#pragma once

#include <sys/types.h>

#include <string>

namespace pelorin {

// Replaces the file's content with the bytes of `text` (the file is made when missing); an old
// copy stays whole until the new one is in place. A new file gets `mode`; an existing one keeps
// its own. Failures raise SystemError naming the file.
void WriteTextFile(const std::string& file_name, const std::string& text, mode_t mode = 0600);

}  // namespace pelorin
