#pragma once

#include <cstdint>
#include <string>

#include "crypto/exception.h"

namespace pelorin {

// Error codes of the account services. They keep the numbers of the Windows errors whose
// meaning they carry, because callers (the database logon above all) compare them:
// kErrorLogonFailure alone means "wrong name or password".
enum AccountErrorCode : uint32_t {
  kErrorSuccess = 0,
  // The account asks for another answer (a one-time code, a second factor) besides its
  // password, which a password check cannot give.
  kErrorNotSupported = 50,
  // The account information could not be read (a directory that does not answer, a system
  // error of the lookup, PAM's "authentication information unavailable").
  kErrorNoLogonServers = 1311,
  // The name can never be an account name: empty, control characters or NUL, too long.
  kErrorInvalidAccountName = 1315,
  // Wrong name or password: the only code that means a refused credential.
  kErrorLogonFailure = 1326,
  // The password was right but the account may not log on (access rules, disabled).
  kErrorAccountRestriction = 1327,
  kErrorPasswordExpired = 1330,
  // No account or group has that name or SID.
  kErrorNoneMapped = 1332,
  kErrorInvalidSid = 1337,
  // The domain part is neither empty nor this computer's name.
  kErrorNoSuchDomain = 1355,
  // The system's password check (the PAM service) is missing or does not work.
  kErrorNoSuchPackage = 1364,
  kErrorAccountExpired = 1793,
  kErrorPasswordMustChange = 1907,
  kErrorAccountLockedOut = 1909,
  kErrorUserNotFound = 2221,
};

// The default text for a code; "Error <code>." for codes without one.
std::string AccountErrorText(uint32_t code);

// The outcome of an account operation: a code and its user-facing message (empty on success).
struct AccountStatus {
  uint32_t code = kErrorSuccess;
  std::string message;

  bool ok() const { return code == kErrorSuccess; }
  static AccountStatus Success() { return {}; }
  // The code with its default text, or with `detail` appended to it when given.
  static AccountStatus Failure(uint32_t code, const std::string& detail = {});
};

// A failure of an account operation that raises: the message is the user-facing text.
class AccountError : public Exception {
 public:
  explicit AccountError(const AccountStatus& status)
      : Exception(status.message), code_(status.code) {}
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

}  // namespace pelorin
