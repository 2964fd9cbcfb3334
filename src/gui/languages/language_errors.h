#pragma once

#include <string>

#include "crypto/exception.h"

namespace pelorin {

// Failures of the interface-language code.
class ELocUtilsError : public Exception {
 public:
  using Exception::Exception;
};

// A language file that cannot be loaded: "Error loading resource file "<path>"" and the reason.
class ELULoadResLibError : public ELocUtilsError {
 public:
  using ELocUtilsError::ELocUtilsError;
};

// A language file or settings record that is not what it should be.
class ELUInvalidResLibrary : public ELocUtilsError {
 public:
  using ELocUtilsError::ELocUtilsError;
};

}  // namespace pelorin
