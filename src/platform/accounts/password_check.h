#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts/accounts_error.h"

namespace pelorin {

// The password check of an operating-system account, through PAM.
//
// The check runs the authentication and account steps of the PAM service and nothing else: no
// credentials are set up and no session is opened, since the program only wants to know that the
// password belongs to the account. Empty passwords are refused, and PAM is told to refuse them
// too (PAM_DISALLOW_NULL_AUTHTOK). After success the user that PAM ended up with must still be
// the account asked for.
//
// The service is "pelorin" (scripts/lib/pam-pelorin, installed as /etc/pam.d/pelorin), or
// "login" where that file is missing. As an ordinary user, PAM's usual modules check only the
// password of the user who runs the program; the program is never setuid or setgid to check
// others.

inline constexpr std::string_view kPamService = "pelorin";
inline constexpr std::string_view kPamFallbackService = "login";

// The service to use: kPamService when a file of that name is in one of the folders (by default
// the system's PAM folders "/etc/pam.d" and "/usr/lib/pam.d"), else kPamFallbackService.
std::string DefaultPamService(const std::vector<std::string>& config_folders = {"/etc/pam.d",
                                                                                "/usr/lib/pam.d"});

struct PasswordCheckOptions {
  // The PAM service; empty for DefaultPamService().
  std::string service;
};

// Checks `password` for `account` ("DOMAIN\name", the domain being this computer's name or
// empty). The result is one of:
//   kErrorSuccess             the password is the account's and the account may log on
//   kErrorLogonFailure        wrong name or password: no "\" in `account`, an empty name, an
//                             empty password or one with NUL in it, or PAM refused the password
//                             or does not know the user, or PAM ended with another user
//   kErrorInvalidAccountName  a name that can be no account's (control characters, too long)
//   kErrorNoSuchDomain        a domain other than this computer
//   kErrorNotSupported        PAM asked for more than the one password (a second factor)
//   kErrorAccountExpired, kErrorPasswordMustChange, kErrorPasswordExpired,
//   kErrorAccountRestriction, kErrorAccountLockedOut
//                             the password was accepted or may not be tried, but the account
//                             may not log on now
//   kErrorNoLogonServers      PAM cannot reach the account information
//   kErrorNoSuchPackage       the PAM service is missing or broken, or it passed the account
//                             without asking for the password
// Only kErrorLogonFailure means that the password was refused.
AccountStatus CheckWindowsPassword(std::string_view account, std::string_view password,
                                   const PasswordCheckOptions& options = {});

}  // namespace pelorin
