#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/guid.h"

namespace pelorin {
class TPwdBase;
class TPwdBaseUser;
class TPwdBaseUsersList;
}  // namespace pelorin

namespace pelorin::shell {

// The entry of the users list that the name logs on as: the first database user (kind 0) or
// operating-system user (kind 1) of that name, case ignored. Groups are never matched by name:
// a name that only a group has is no user.
TPwdBaseUser* FindLogonUserByName(const TPwdBaseUsersList& users, std::string_view name);
// The first entry of `kind` (an operating-system user or group) with that binary SID, or nullptr
// (always for an empty SID).
TPwdBaseUser* FindAccountEntryBySid(const TPwdBaseUsersList& users, uint8_t kind,
                                    std::string_view sid);

// The database entry an operating-system account ("DOMAIN\name") logs on as through its groups.
// `groups` becomes the GUIDs the session gets: `direct_user`'s first (when given), then every
// operating-system group entry (kind 2) whose SID is one of the account's groups, in the order
// of the account's group list. The result is `direct_user` when given, else the last matching
// group entry, else nullptr. Nothing is looked up when the database has no group entry. A group
// lookup that fails raises AccountError.
TPwdBaseUser* MatchAccountGroups(std::string_view account, TPwdBase& database,
                                 std::vector<TGuid>& groups, TPwdBaseUser* direct_user);

}  // namespace pelorin::shell
