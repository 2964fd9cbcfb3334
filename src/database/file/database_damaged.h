#pragma once

#include <string>

#include "crypto/exception.h"

namespace pelorin {

inline constexpr const char* kDatabaseDamaged = "The database is damaged";

// Stored data that no writer produces: a length, count or position out of range. The message
// names what was wrong: "The database is damaged (a record value runs past its end).".
class EDatabaseDamaged : public Exception {
 public:
  explicit EDatabaseDamaged(const std::string& detail)
      : Exception(std::string(kDatabaseDamaged) + " (" + detail + ").") {}
};

}  // namespace pelorin
