#pragma once

// Writing what the user and group editor holds into the working users list of the database
// properties dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "editors/users/account_names.h"

namespace pelorin {

class TPwdBaseUser;
class TPwdBaseUsersList;

namespace editors {

// The text a password edit of the properties and user dialogs shows for a password that is kept
// as it is.
inline constexpr const char* kKeptPasswordMask = "******";

struct UserEntryValues {
  std::string name;
  std::string password;  // as typed; kKeptPasswordMask keeps the stored one
  std::string rights;
  std::string description;
  bool disabled = false;
  uint8_t kind = 0;
  std::string sid;  // binary; empty for database users and groups
  // The rows of the members page: a group's members, or a user's groups.
  std::vector<TPwdBaseUser*> members;
};

// The rights a new user or group starts with: those of the list's first entry, the default
// user. In a database with one user they are empty, so a new entry starts with every right.
[[nodiscard]] std::string NewEntryRights(const TPwdBaseUsersList& users);

// Writes the values into `existing`, or into a new entry of `users` when it is null, and
// returns the entry. The password is stored as its SHA-1 digest (empty text: no password).
// The membership is rewritten, both ways, when the entry is a database group, already has
// groups, or members are given; so removing every group of a user works too.
TPwdBaseUser* StoreUserEntry(TPwdBaseUsersList& users, TPwdBaseUser* existing,
                             const UserEntryValues& values);

// One entry per verified account, in order; only the last one of an edit replaces `edited`,
// every other one is new. Returns the last entry stored.
TPwdBaseUser* StoreAccountEntries(TPwdBaseUsersList& users, TPwdBaseUser* edited,
                                  UserEntryValues values,
                                  const std::vector<VerifiedAccount>& accounts);

// The editor's OK with "Use NT authentication": every ";"-separated name of `values.name` is
// verified first; only when all pass are they stored (StoreAccountEntries). A failure stores
// nothing and gives the text to show the editor again with.
[[nodiscard]] AccountNamesCheck StoreAccountNames(TPwdBaseUsersList& users, TPwdBaseUser* edited,
                                                  const UserEntryValues& values,
                                                  const AccountVerifier& verify,
                                                  TPwdBaseUser** stored = nullptr);

}  // namespace editors
}  // namespace pelorin
