#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts/accounts_error.h"
#include "platform/accounts/sid.h"

namespace pelorin {

// Operating-system accounts and groups, read through NSS (getpwnam, getgrnam, getgrouplist and
// their kin), so accounts from a directory (LDAP, SSSD, winbind) work like local ones.
//
// Names. An account reads "DOMAIN\name", where the domain is this computer's short host name
// ("HOST\alice"); the domain part compares without regard to case, the name part exactly, as
// the system compares user names. An empty domain ("\alice") or a bare name ("alice") means this
// computer too. The group of all users is the bare name "Everyone" (any case).
//
// A user and a group may share a name: most systems give every user a private group of the
// user's own name. Such a name always means the user. The group is still reported by its SID
// (SidToAccountName gives "HOST\alice" for it) and appears in GetAccountGroups, but its name
// resolves to the user, so it cannot be chosen by name.

// The longest name part accepted (bytes of UTF-8), as LOGIN_NAME_MAX.
inline constexpr size_t kMaxAccountNameLength = 256;
inline constexpr std::string_view kEveryoneName = "Everyone";

// The kind of an account name.
enum class AccountKind : uint8_t {
  kUser = 0,
  kGroup = 1,   // a group or the group of all users
  kOther = 2,   // no account has the name
  kFailed = 3,  // the lookup failed for another reason
};

// This computer's short host name (up to the first "."), the domain of its accounts; "localhost"
// when the system has none.
std::string LocalAccountDomain();
// The host name whole, as the system gives it (with its domain where it has one, such as
// "pc1.example.com"); "localhost" when the system has none.
std::string LocalHostName();

// The parts of "DOMAIN\name" split at the first "\"; without one the domain is empty and the
// whole text is the name. `has_domain` tells the two empty-domain forms apart.
struct AccountNameParts {
  std::string_view domain;
  std::string_view name;
  bool has_domain = false;
};
AccountNameParts SplitAccountName(std::string_view account);

// True when the name part can be an account name: 1 to kMaxAccountNameLength bytes, no control
// character or NUL. A "\" may follow the first one: the name is all the rest ("HOST\EXAMPLE\bob"
// names the account "EXAMPLE\bob", as winbind spells directory accounts).
bool IsWellFormedAccountName(std::string_view name);
// True for an empty domain and for this computer's name (case ignored).
bool IsLocalAccountDomain(std::string_view domain);
// "HOST\name" for a name of this computer.
std::string QualifiedAccountName(std::string_view name);

struct AccountLookup {
  AccountKind kind = AccountKind::kFailed;
  std::string sid;       // binary SID when a user or group was found
  std::string name;      // the account's own name as the system spells it (no domain)
  AccountStatus status;  // kErrorNoneMapped for kind kOther
};
// The kind and SID of an account name. A name that no account has gives kOther with
// kErrorNoneMapped (an unknown domain too); a malformed name gives kFailed with
// kErrorInvalidAccountName; a system failure of the lookup gives kFailed with
// kErrorNoLogonServers.
AccountLookup LookupAccountKind(std::string_view account);

// The names (without domain) of the groups the user of `account` belongs to: the primary group
// first, then the others in the order the system lists them, each once. Left out are groups
// without a name and groups whose name leads to another group (a second group of the same name):
// callers look the names up, and such a name would stand for a group the user is not in. Throws
// AccountError: kErrorNoSuchDomain for a domain other than this computer, kErrorInvalidAccountName,
// kErrorUserNotFound for a name that is no user, kErrorNoLogonServers when the system cannot
// answer.
std::vector<std::string> GetAccountGroups(std::string_view account);

struct WorkstationUser {
  std::string user_name;             // empty on failure
  std::string logon_domain;          // this computer's name
  std::vector<std::string> domains;  // the domains of the accounts: this computer's name
  AccountStatus status;
};
// The account that runs this program, taken from getuid() alone, never from the environment.
WorkstationUser GetWorkstationUser();

struct AccountName {
  std::string name;  // "HOST\name", "Everyone", or empty on failure
  AccountStatus status;
};
// The account name of a binary SID: kErrorInvalidSid for bytes that are no SID, kErrorNoneMapped
// for a SID that no account has.
AccountName SidToAccountName(std::string_view sid);

}  // namespace pelorin
