#pragma once

#include <string>

#include "crypto/exception.h"

namespace pelorin {

// The system's text for an error number (strerror), e.g. "No such file or directory".
std::string SystemErrorText(int error_number);

// A failure of a system call: the program's text joined with the system's message.
class SystemError : public Exception {
 public:
  SystemError(const std::string& text, int error_number);
  int ErrorNumber() const { return error_number_; }

 protected:
  // For a failure whose text already carries the system's message (of a cause it names).
  struct WholeText {};
  SystemError(WholeText, const std::string& text, int error_number);

 private:
  int error_number_;
};

// A result of a system service: 0 or above is success, a negative value is the failure -errno.
// Raises SystemError with the system's message for a failure; nothing for success.
void CheckResult(int result);

// Throws SystemError(text, errno) with the current errno.
[[noreturn]] void ThrowLastSystemError(const std::string& text);

}  // namespace pelorin
