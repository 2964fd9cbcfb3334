/*
 * Gathers the accounts to offer, filters them, resolves typed names and joins the chosen ones into
 * one text. Enumerated entries become SIDs, and RoundTrippingName turns each SID into a name and
 * looks that name up again before it is offered. Typed names pass through the same check, so both
 * paths give an account the same name. "Everyone" is a fixed entry that skips the check and has
 * its own flag.
 */
#include "platform/accounts/accounts_picker.h"

#include <algorithm>
#include <set>

#include "platform/accounts/accounts_nss.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// "Alice,Room 5" gives "Alice"; without a comma, find returns npos and the whole text is kept.
std::string FullName(const std::string& gecos) { return gecos.substr(0, gecos.find(',')); }

// The name the picker returns for the account of `sid`: its name as SidToAccountName gives it,
// provided that name leads back to the same kind and SID and can stand in a ";"-joined list.
std::optional<std::string> RoundTrippingName(const std::string& sid, AccountKind kind) {
  AccountName found = SidToAccountName(sid);
  // SidToAccountName does not check the form of a name from the database, so control characters
  // and excess length are caught here.
  if (!found.status.ok() || found.name.find(kPickedAccountSeparator) != std::string::npos ||
      !IsWellFormedAccountName(SplitAccountName(found.name).name)) {
    return std::nullopt;
  }
  const AccountLookup lookup = LookupAccountKind(found.name);
  // If uids 1000 and 1001 are both named "bob" and the name leads to 1000, the SID of 1001 does
  // not match and that account is dropped.
  if (lookup.kind != kind || lookup.sid != sid) return std::nullopt;
  return std::move(found.name);
}

PickableAccount EveryoneAccount() {
  return {AccountKind::kGroup, std::string(kEveryoneName), Sid::Everyone().Bytes(), {}};
}

void SortByName(std::vector<PickableAccount>::iterator begin,
                std::vector<PickableAccount>::iterator end) {
  // The stable sort keeps names that compare equal in the order the system listed them.
  std::stable_sort(begin, end, [](const PickableAccount& a, const PickableAccount& b) {
    return AnsiCompareText(a.name, b.name) < 0;
  });
}

}  // namespace

PickableAccounts EnumeratePickableAccounts(uint32_t flags, size_t limit) {
  PickableAccounts result;
  if (flags & kBrowseEveryone) result.accounts.push_back(EveryoneAccount());

  const bool users = (flags & kBrowseUsers) != 0;
  const bool groups = (flags & kBrowseGroups) != 0;
  if (!users && !groups) return result;
  // The limit counts raw entries, before duplicates and names that fail the round trip are
  // dropped, so fewer accounts may be offered even when it was reached.
  const nss::Enumeration listed = nss::EnumerateAccounts(users, groups, limit);
  result.complete = listed.complete;

  std::set<std::string> seen;  // SIDs already offered
  // An index, because push_back may move the storage and invalidate an iterator. With "Everyone"
  // in front it is 1, which keeps that entry out of the sort.
  const size_t first_user = result.accounts.size();
  for (const nss::UserEntry& user : listed.users) {
    const std::string sid = Sid::ForUser(user.uid).Bytes();
    // Two login names with one uid give the same SID, so the account is offered once.
    if (seen.count(sid) != 0) continue;
    if (auto name = RoundTrippingName(sid, AccountKind::kUser)) {
      seen.insert(sid);
      result.accounts.push_back({AccountKind::kUser, std::move(*name), sid, FullName(user.gecos)});
    }
  }
  SortByName(result.accounts.begin() + static_cast<ptrdiff_t>(first_user), result.accounts.end());

  const size_t first_group = result.accounts.size();
  for (const nss::GroupEntry& group : listed.groups) {
    const std::string sid = Sid::ForGroup(group.gid).Bytes();
    if (seen.count(sid) != 0) continue;
    if (auto name = RoundTrippingName(sid, AccountKind::kGroup)) {
      seen.insert(sid);
      result.accounts.push_back({AccountKind::kGroup, std::move(*name), sid, {}});
    }
  }
  SortByName(result.accounts.begin() + static_cast<ptrdiff_t>(first_group), result.accounts.end());
  return result;
}

std::vector<PickableAccount> FilterPickableAccounts(std::span<const PickableAccount> accounts,
                                                    std::string_view text) {
  // Text of blanks alone trims to empty and so keeps the full list.
  const std::string wanted = FoldCase(TrimAscii(text));
  std::vector<PickableAccount> result;
  for (const PickableAccount& account : accounts) {
    if (wanted.empty() || FoldCase(account.name).find(wanted) != std::string::npos ||
        FoldCase(account.description).find(wanted) != std::string::npos) {
      result.push_back(account);
    }
  }
  return result;
}

std::optional<PickableAccount> ResolvePickableAccount(std::string_view typed, uint32_t flags) {
  const AccountLookup lookup = LookupAccountKind(TrimAscii(typed));
  // LookupAccountKind reports "Everyone" as a group, so it must be recognised by SID before the
  // group branch, or kBrowseGroups would decide about it.
  if (lookup.kind == AccountKind::kGroup && Sid::FromBytes(lookup.sid) == Sid::Everyone()) {
    if (!(flags & kBrowseEveryone)) return std::nullopt;
    return EveryoneAccount();
  }
  if (lookup.kind == AccountKind::kUser) {
    if (!(flags & kBrowseUsers)) return std::nullopt;
    const auto name = RoundTrippingName(lookup.sid, AccountKind::kUser);
    if (!name) return std::nullopt;
    std::string description;
    if (const auto uid = Sid::FromBytes(lookup.sid)->UserId()) {
      const auto user = nss::FindUserById(*uid);
      // A failed lookup here only leaves the description empty; the account is still returned.
      if (user.entry) description = FullName(user.entry->gecos);
    }
    return PickableAccount{AccountKind::kUser, *name, lookup.sid, std::move(description)};
  }
  if (lookup.kind == AccountKind::kGroup) {
    if (!(flags & kBrowseGroups)) return std::nullopt;
    const auto name = RoundTrippingName(lookup.sid, AccountKind::kGroup);
    if (!name) return std::nullopt;
    return PickableAccount{AccountKind::kGroup, *name, lookup.sid, {}};
  }
  // Unknown names and failed lookups both end here, so the caller cannot tell them apart.
  return std::nullopt;
}

std::string JoinPickedAccounts(std::span<const PickableAccount> chosen, uint32_t flags) {
  std::string result;
  for (const PickableAccount& account : chosen) {
    if (!result.empty()) result += kPickedAccountSeparator;
    result += account.name;
    // The break follows the first append, so further chosen accounts are ignored without an error.
    if (flags & kBrowseSingleSelection) break;
  }
  return result;
}

}  // namespace pelorin
