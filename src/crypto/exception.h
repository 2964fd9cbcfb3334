#pragma once

#include <stdexcept>
#include <string>

namespace pelorin {

// Base of every exception of the program. The message is the text the user sees.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace pelorin
