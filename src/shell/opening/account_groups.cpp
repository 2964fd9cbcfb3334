/*
 * Matches names, binary SIDs and an account's groups with the entries of a database's users list.
 * MatchAccountGroups turns each group name into a SID through the system and compares SIDs, so a
 * group entry is found whatever name it is stored under.
 */
#include "shell/opening/account_groups.h"

#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "platform/accounts/accounts.h"
#include "platform/accounts/sid.h"
#include "platform/text_time/text.h"

namespace pelorin::shell {

TPwdBaseUser* FindLogonUserByName(const TPwdBaseUsersList& users, std::string_view name) {
  for (TPwdBaseUser* user : users.Items()) {
    const uint8_t kind = user->Kind();
    if ((kind == kUserKindDatabaseUser || kind == kUserKindWindowsUser) &&
        SameText(user->Name(), name)) {
      return user;
    }
  }
  return nullptr;
}

TPwdBaseUser* FindAccountEntryBySid(const TPwdBaseUsersList& users, uint8_t kind,
                                    std::string_view sid) {
  if (sid.empty()) return nullptr;
  for (TPwdBaseUser* user : users.Items()) {
    if (user->Kind() == kind && !user->Sid().empty() && EqualSid(user->Sid(), sid)) {
      return user;
    }
  }
  return nullptr;
}

TPwdBaseUser* MatchAccountGroups(std::string_view account, TPwdBase& database,
                                 std::vector<TGuid>& groups, TPwdBaseUser* direct_user) {
  groups.clear();
  TPwdBaseUser* result = direct_user;
  const TPwdBaseUsersList& users = database.Users();
  // Leaves `groups` empty even when there is a direct user.
  if (!users.HasUserOfKind(kUserKindWindowsGroup)) return result;
  if (direct_user != nullptr) groups.push_back(direct_user->Guid());
  const AccountNameParts parts = SplitAccountName(account);
  if (!parts.has_domain) return result;
  const std::string domain(parts.domain);
  for (const std::string& name : GetAccountGroups(account)) {
    // For the account "OFFICE\ann", the group "Staff" is looked up as "OFFICE\Staff", while
    // "BUILTIN\Users" already has a domain and stays unchanged.
    const std::string qualified =
        name.find('\\') == std::string::npos ? domain + "\\" + name : name;
    const AccountLookup lookup = LookupAccountKind(qualified);
    if (lookup.kind == AccountKind::kFailed) throw AccountError(lookup.status);
    if (lookup.kind != AccountKind::kGroup) continue;
    if (TPwdBaseUser* group = FindAccountEntryBySid(users, kUserKindWindowsGroup, lookup.sid)) {
      // Overwritten by each match, so the last one remains; the return below still prefers the
      // direct user.
      result = group;
      groups.push_back(group->Guid());
    }
  }
  return direct_user != nullptr ? direct_user : result;
}

}  // namespace pelorin::shell
