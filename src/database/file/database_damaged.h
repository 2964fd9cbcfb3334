#pragma once

#include <string>

#include "crypto/exception.h"

namespace pelorin {

inline constexpr const char* kDatabaseDamaged = "The database is damaged";

// Stored data that no writer produces: a length, count or position out of range, a file cut
// short. The message names what was wrong: "The database is damaged (a record value runs past
// its end).", and when the file is known it follows on a line of its own (after "\r", as in
// "Invalid database signature.\r<file>").
class EDatabaseDamaged : public Exception {
 public:
  explicit EDatabaseDamaged(const std::string& detail)
      : Exception(std::string(kDatabaseDamaged) + " (" + detail + ")."), detail_(detail) {}
  EDatabaseDamaged(const std::string& detail, const std::string& fileName)
      : Exception(std::string(kDatabaseDamaged) + " (" + detail + ").\r" + fileName),
        detail_(detail) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

}  // namespace pelorin
