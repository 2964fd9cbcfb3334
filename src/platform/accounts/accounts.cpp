/*
 * Maps account names to SIDs and back, lists a user's groups and names the account that runs the
 * process, on top of the nss lookups. A name is split at its backslash, the domain is compared
 * with this host's short name, and the name part goes to the system databases. SIDs are built from
 * the uid or gid found there. Nothing is cached here, so each call reads the host name and entries
 * it needs anew. LookupAccountKind, GetWorkstationUser and SidToAccountName report failure in a
 * status, while GetAccountGroups throws AccountError.
 */
#include "platform/accounts/accounts.h"

#include <unistd.h>

#include <array>

#include "platform/accounts/accounts_nss.h"
#include "platform/system/system_error.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// The errno survives only as text in the message; the code stays the same for each error, so
// callers can tell a failed lookup from an account that does not exist.
AccountStatus LookupFailure(int error) {
  return AccountStatus::Failure(kErrorNoLogonServers, SystemErrorText(error));
}

// "\Everyone" matches too, since its domain is empty, but "HOST\Everyone" does not and is looked
// up like an ordinary name.
bool IsEveryoneName(const AccountNameParts& parts) {
  return parts.domain.empty() && SameText(parts.name, kEveryoneName);
}

}  // namespace

std::string LocalHostName() {
  std::array<char, 256> buffer{};
  // gethostname may leave a cut name without its NUL; the zeroed array and the byte held back keep
  // the buffer terminated.
  if (gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return "localhost";
  return buffer.data();
}

std::string LocalAccountDomain() {
  const std::string whole = LocalHostName();
  const std::string host = whole.substr(0, whole.find('.'));
  return host.empty() ? "localhost" : host;
}

// Both views point into `account`, so the caller's text must outlive the result.
AccountNameParts SplitAccountName(std::string_view account) {
  const size_t slash = account.find('\\');
  if (slash == std::string_view::npos) return {{}, account, false};
  return {account.substr(0, slash), account.substr(slash + 1), true};
}

bool IsWellFormedAccountName(std::string_view name) {
  if (name.empty() || name.size() > kMaxAccountNameLength) return false;
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test below
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// Only the short name counts: on host "pc1.example.com" the domain "PC1" is local and
// "pc1.example.com" is not.
bool IsLocalAccountDomain(std::string_view domain) {
  // Host names are ASCII and compare without case.
  return domain.empty() || SameText(domain, LocalAccountDomain());
}

std::string QualifiedAccountName(std::string_view name) {
  return LocalAccountDomain() + "\\" + std::string(name);
}

AccountLookup LookupAccountKind(std::string_view account) {
  const AccountNameParts parts = SplitAccountName(account);
  AccountLookup lookup;
  if (IsEveryoneName(parts)) {
    lookup.kind = AccountKind::kGroup;
    lookup.sid = Sid::Everyone().Bytes();
    lookup.name = std::string(kEveryoneName);
    return lookup;
  }
  // The name is checked before the domain, so "OTHER\" reports a malformed name, not an unknown
  // one.
  if (!IsWellFormedAccountName(parts.name)) {
    lookup.kind = AccountKind::kFailed;
    lookup.status = AccountStatus::Failure(kErrorInvalidAccountName);
    return lookup;
  }
  if (!IsLocalAccountDomain(parts.domain)) {
    lookup.kind = AccountKind::kOther;
    lookup.status = AccountStatus::Failure(kErrorNoneMapped);
    return lookup;
  }
  // A user first: where a user and a group share the name, the name means the user.
  const auto user = nss::FindUserByName(parts.name);
  if (user.entry) {
    lookup.kind = AccountKind::kUser;
    lookup.sid = Sid::ForUser(user.entry->uid).Bytes();
    lookup.name = user.entry->name;
    return lookup;
  }
  const auto group = nss::FindGroupByName(parts.name);
  if (group.entry) {
    lookup.kind = AccountKind::kGroup;
    lookup.sid = Sid::ForGroup(group.entry->gid).Bytes();
    lookup.name = group.entry->name;
    return lookup;
  }
  // Neither lookup gave an entry here. A single error is enough to leave open whether the name
  // exists, so kErrorNoneMapped would claim too much.
  if (user.error != 0 || group.error != 0) {
    lookup.kind = AccountKind::kFailed;
    lookup.status = LookupFailure(user.error != 0 ? user.error : group.error);
    return lookup;
  }
  lookup.kind = AccountKind::kOther;
  lookup.status = AccountStatus::Failure(kErrorNoneMapped);
  return lookup;
}

std::vector<std::string> GetAccountGroups(std::string_view account) {
  const AccountNameParts parts = SplitAccountName(account);
  if (!IsLocalAccountDomain(parts.domain)) {
    throw AccountError(AccountStatus::Failure(kErrorNoSuchDomain));
  }
  if (!IsWellFormedAccountName(parts.name)) {
    throw AccountError(AccountStatus::Failure(kErrorInvalidAccountName));
  }
  const auto user = nss::FindUserByName(parts.name);
  if (user.error != 0) throw AccountError(LookupFailure(user.error));
  if (!user.entry) throw AccountError(AccountStatus::Failure(kErrorUserNotFound));

  const auto gids = nss::GroupIdsOfUser(user.entry->name, user.entry->gid);
  if (!gids) {
    throw AccountError(AccountStatus::Failure(kErrorNoLogonServers, "too many groups"));
  }
  std::vector<std::string> names;
  for (const gid_t gid : *gids) {
    const auto group = nss::FindGroupById(gid);
    // One failed lookup ends the whole call, because a shortened list would look like a user with
    // fewer groups.
    if (group.error != 0) throw AccountError(LookupFailure(group.error));
    if (!group.entry || group.entry->name.empty()) continue;
    // Callers match groups by name. A name that leads to another group (a second entry of the
    // same name) would give the user that group's place, so such a group is left out.
    const auto by_name = nss::FindGroupByName(group.entry->name);
    if (by_name.error != 0) throw AccountError(LookupFailure(by_name.error));
    // If gids 100 and 200 are both named "staff" and the name leads to 100, gid 200 is dropped and
    // gid 100 kept.
    if (!by_name.entry || by_name.entry->gid != gid) continue;
    names.push_back(group.entry->name);
  }
  return names;
}

WorkstationUser GetWorkstationUser() {
  WorkstationUser result;
  // This is the real uid, so a set-user-ID program reports the user who started it, not the file's
  // owner.
  const uid_t uid = getuid();
  const auto user = nss::FindUserById(uid);
  if (user.error != 0) {
    result.status = LookupFailure(user.error);
    return result;
  }
  if (!user.entry || user.entry->name.empty()) {
    result.status = AccountStatus::Failure(kErrorUserNotFound,
                                           "no account entry for uid " + std::to_string(uid));
    return result;
  }
  result.user_name = user.entry->name;
  result.logon_domain = LocalAccountDomain();
  // Every account of this system lives in the one domain of this computer.
  result.domains = {result.logon_domain};
  return result;
}

AccountName SidToAccountName(std::string_view sid_bytes) {
  AccountName result;
  const auto sid = Sid::FromBytes(sid_bytes);
  if (!sid) {
    result.status = AccountStatus::Failure(kErrorInvalidSid);
    return result;
  }
  if (sid->IsEveryone()) {
    result.name = std::string(kEveryoneName);
    return result;
  }
  std::optional<std::string> name;
  int error = 0;
  // A valid SID of neither form leaves `name` unset and `error` 0, and so ends as kErrorNoneMapped
  // below.
  if (const auto uid = sid->UserId()) {
    const auto user = nss::FindUserById(*uid);
    error = user.error;
    if (user.entry) name = user.entry->name;
  } else if (const auto gid = sid->GroupId()) {
    const auto group = nss::FindGroupById(*gid);
    error = group.error;
    if (group.entry) name = group.entry->name;
  }
  if (name && !name->empty()) {
    result.name = QualifiedAccountName(*name);
  } else if (error != 0) {
    result.status = LookupFailure(error);
  } else {
    result.status = AccountStatus::Failure(kErrorNoneMapped);
  }
  return result;
}

}  // namespace pelorin
