#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/files/safe_save.h"

namespace pelorin {

// Read-modify-write of a small file that several processes change: while an exclusive lock on
// the file is held, its current content is read, `update` changes it (returning false when
// nothing needs to be written) and the result is saved with SaveFileSafely. Two processes that
// change different parts at the same time therefore never lose each other's change. A missing
// file is created (with options.mode) and read as empty. Throws SystemError when the file cannot
// be locked, read (or is larger than `limit`) or saved. Returns the content now in the file.
std::string UpdateFileLocked(const std::string& path, size_t limit,
                             const std::function<bool(std::string& content)>& update,
                             const SafeSaveOptions& options = {});

// Reads a whole file; empty when it does not exist. No lock is needed: saves replace the file
// whole, so a reader sees either the old or the new content.
std::string ReadFileIfExists(const std::string& path, size_t limit, bool* truncated = nullptr);

}  // namespace pelorin
