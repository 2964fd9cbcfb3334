/*
 * Turns the editor's values into entries of the working users list. For operating-system accounts
 * StoreAccountNames verifies all names before StoreAccountEntries writes any, and each account
 * then goes through StoreUserEntry, the same path a database user or group takes.
 */
#include "editors/users/user_entry_store.h"

#include "crypto/password_digest.h"
#include "database/users/pwd_users.h"

namespace pelorin::editors {

std::string NewEntryRights(const TPwdBaseUsersList& users) {
  return users.Empty() ? std::string() : users.GetItem(0)->Rights();
}

TPwdBaseUser* StoreUserEntry(TPwdBaseUsersList& users, TPwdBaseUser* existing,
                             const UserEntryValues& values) {
  TPwdBaseUser* entry = existing != nullptr ? existing : users.AddNew();
  entry->SetName(values.name);
  if (values.password != kKeptPasswordMask) {
    // Empty text is stored as it is, since its digest would not be empty and would count as a
    // password.
    entry->SetPassword(values.password.empty() ? std::string() : Sha1Digest(values.password));
  }
  entry->SetRights(values.rights);
  entry->SetDescription(values.description);
  entry->SetEnabled(!values.disabled);
  entry->SetKind(values.kind);
  entry->SetSid(values.sid);
  // A user whose last group was removed gives no members but still has groups, so the old
  // membership is cleared. A user without groups, before and after, is left alone.
  if (entry->IsDatabaseGroup() || entry->HasGroups() || !values.members.empty()) {
    TPwdBaseUsersList& membership = entry->GetMembership();
    membership.Clear();
    for (TPwdBaseUser* member : values.members) membership.Add(member);
  }
  return entry;
}

TPwdBaseUser* StoreAccountEntries(TPwdBaseUsersList& users, TPwdBaseUser* edited,
                                  UserEntryValues values,
                                  const std::vector<VerifiedAccount>& accounts) {
  TPwdBaseUser* stored = nullptr;
  // Clears the mask too, so an entry changed to a Windows account does not keep its old password.
  values.password.clear();
  for (size_t i = 0; i < accounts.size(); ++i) {
    values.name = accounts[i].name;
    values.sid = accounts[i].sid;
    values.kind = accounts[i].kind;
    // Editing an entry to "a;b;c" adds a and b as new entries and writes c into the edited one.
    // All share the same rights, description and members.
    stored = StoreUserEntry(users, i + 1 == accounts.size() ? edited : nullptr, values);
  }
  return stored;
}

AccountNamesCheck StoreAccountNames(TPwdBaseUsersList& users, TPwdBaseUser* edited,
                                    const UserEntryValues& values, const AccountVerifier& verify,
                                    TPwdBaseUser** stored) {
  AccountNamesCheck check = VerifyAccountNames(values.name, verify);
  if (check.ok) {
    TPwdBaseUser* last = StoreAccountEntries(users, edited, values, check.accounts);
    // On failure the caller's pointer is left untouched.
    if (stored != nullptr) *stored = last;
  }
  return check;
}

}  // namespace pelorin::editors
