#pragma once

#include <cstdint>
#include <string>

#include "crypto/exception.h"

namespace pelorin {

// Failures of the action-log client. Code is a signed error number, 0 unless given.
class EngError : public Exception {
 public:
  explicit EngError(const std::string& message, int32_t code = 0)
      : Exception(message), code_(code) {}
  int32_t Code() const { return code_; }

 private:
  int32_t code_;
};

// Transport failures. Code -1: the peer closed or reset the connection; -2: the TLS connection
// could not be made; 0: "Transport is not open."; otherwise the socket (errno) or TLS error.
class EIOTransportError : public EngError {
 public:
  using EngError::EngError;
};

// Client-level failures: errors the server reported (Code is the server's) and failed calls.
class ECIOError : public EngError {
 public:
  using EngError::EngError;
};

// Codes of EIOTransportError that carry a meaning of their own.
inline constexpr int32_t kTransportPeerClosed = -1;
inline constexpr int32_t kTransportTlsFailure = -2;

}  // namespace pelorin
