/*
 * Turns account error codes into user-facing sentences and packs code and text into an
 * AccountStatus. Failure takes its sentence from AccountErrorText and adds the caller's detail, if
 * there is one. The resulting status can be returned as it is or handed to AccountError, which
 * uses the message as its exception text.
 */
#include "platform/accounts/accounts_error.h"

namespace pelorin {

std::string AccountErrorText(uint32_t code) {
  switch (code) {
    case kErrorSuccess:
      return {};
    case kErrorNotSupported:
      return "The account asks for a further answer (such as a one-time code) besides its "
             "password, which this program cannot give.";
    case kErrorNoLogonServers:
      return "The account information is not available at the moment.";
    case kErrorInvalidAccountName:
      return "The name provided is not a properly formed account name.";
    case kErrorLogonFailure:
      return "The user name or password is incorrect.";
    case kErrorAccountRestriction:
      return "Account restrictions are preventing this user from signing in.";
    case kErrorPasswordExpired:
      return "The password for this account has expired.";
    case kErrorNoneMapped:
      return "No account or group of this name is known.";
    case kErrorInvalidSid:
      return "The security ID structure is invalid.";
    case kErrorNoSuchDomain:
      return "The specified domain either does not exist or could not be contacted.";
    case kErrorNoSuchPackage:
      return "The system's password check is missing or not set up correctly.";
    case kErrorAccountExpired:
      return "The user's account has expired.";
    case kErrorPasswordMustChange:
      return "The user's password must be changed before signing in.";
    case kErrorAccountLockedOut:
      return "The account is currently locked out and may not be logged on to.";
    case kErrorUserNotFound:
      return "The user name could not be found.";
    default:
      // An unlisted code keeps its number visible: 5 gives "Error 5."
      return "Error " + std::to_string(code) + ".";
  }
}

AccountStatus AccountStatus::Failure(uint32_t code, const std::string& detail) {
  std::string message = AccountErrorText(code);
  // The detail follows the sentence's full stop: kErrorUserNotFound with "no account entry for uid
  // 1001" reads "The user name could not be found. (no account entry for uid 1001)".
  if (!detail.empty()) message += " (" + detail + ")";
  return {code, std::move(message)};
}

}  // namespace pelorin
