#pragma once

#include <string>

namespace pelorin::shell {

// Where a copy of a database file goes.
enum class CopyTarget {
  // A file the user chose: an existing one is replaced (keeping its mode), unless another
  // program holds it open against writers, as an open database that is not shared is held.
  kChosenFile,
  // A name that must still be free: the copy never replaces a file that appeared meanwhile.
  kNewFile,
};

// Copies `source` to `target` through a temporary file beside the target (mode 0600 for a new
// file), so that a failure leaves either the old file or the whole copy, never a part. Throws a
// system error naming the file.
void CopyDatabaseFile(const std::string& source, const std::string& target, CopyTarget kind);

}  // namespace pelorin::shell
