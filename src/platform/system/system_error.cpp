/*
 * Turns error numbers into exceptions, taking the number from the caller, from errno or from a
 * negative result.
 */
#include "platform/system/system_error.h"

#include <cerrno>
#include <cstring>

namespace pelorin {

std::string SystemErrorText(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof(buffer));
  return text ? std::string(text) : std::string("Unknown error ") + std::to_string(error_number);
}

// With empty text the separator is left out too, so CheckResult(-ENOENT) reads just "No such file
// or directory".
SystemError::SystemError(const std::string& text, int error_number)
    : Exception(text.empty() ? SystemErrorText(error_number)
                             : text + ": " + SystemErrorText(error_number)),
      error_number_(error_number) {}

// The text is taken as it stands, so the system's message is not appended a second time.
SystemError::SystemError(WholeText, const std::string& text, int error_number)
    : Exception(text), error_number_(error_number) {}

void ThrowLastSystemError(const std::string& text) { throw SystemError(text, errno); }

void CheckResult(int result) {
  if (result < 0) throw SystemError("", -result);
}

}  // namespace pelorin
