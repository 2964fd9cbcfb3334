#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts/accounts.h"

namespace pelorin {

// What the account picker offers and returns, apart from its dialog: the accounts of this
// system that the caller may bind database users and groups to, and the picked names joined into
// one text. Every name offered round-trips: LookupAccountKind of it gives back the account's own
// kind and SID.

// Flag bits of the picker.
inline constexpr uint32_t kBrowseGroups = 2;
inline constexpr uint32_t kBrowseUsers = 8;
inline constexpr uint32_t kBrowseEveryone = 64;
inline constexpr uint32_t kBrowseSingleSelection = 4096;

// The most users, and the most groups, a listing gathers.
inline constexpr size_t kMaxPickableAccounts = 5000;
// Separates the names in the picker's result.
inline constexpr char kPickedAccountSeparator = ';';

struct PickableAccount {
  AccountKind kind = AccountKind::kUser;  // kUser or kGroup
  std::string name;                       // "HOST\name", or "Everyone"
  std::string sid;                        // binary SID
  std::string description;                // a user's full name (first GECOS field), else empty
};

struct PickableAccounts {
  std::vector<PickableAccount> accounts;
  // False when the limit cut the listing or the system stopped it early. Directories often list
  // nothing at all even then, so the picker also resolves typed names.
  bool complete = true;
};

// The accounts the flags ask for: "Everyone" (kBrowseEveryone) first, then users (kBrowseUsers),
// then groups (kBrowseGroups), each sorted by name (AnsiCompareText). Every account is listed
// once under the name SidToAccountName gives for it. Left out: accounts whose name does not lead
// back to them (a group that shares its name with a user, a second account of the same name),
// names that are not well formed, and names holding ";".
PickableAccounts EnumeratePickableAccounts(uint32_t flags, size_t limit = kMaxPickableAccounts);

// The accounts whose name or description contains `text`, case ignored; all of them for an
// empty text. The order is kept.
std::vector<PickableAccount> FilterPickableAccounts(std::span<const PickableAccount> accounts,
                                                    std::string_view text);

// A typed name ("alice", "HOST\alice", "Everyone") as the picker lists it, for accounts the
// listing misses: the account's own name (a second name of the same uid gives the first); nothing
// when it names no account of a kind the flags offer, or one whose name would not round-trip.
std::optional<PickableAccount> ResolvePickableAccount(std::string_view typed, uint32_t flags);

// The picker's result: the names in the order chosen, joined by ";" (no ";" at the end); empty
// when nothing was chosen. With kBrowseSingleSelection only the first name counts.
std::string JoinPickedAccounts(std::span<const PickableAccount> chosen, uint32_t flags);

}  // namespace pelorin
