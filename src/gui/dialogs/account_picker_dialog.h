#pragma once

#include <cstdint>
#include <string>

#include "platform/accounts/accounts_picker.h"

namespace pelorin {

namespace gui {
class Form;
}

// The account-selection dialog through which database users and groups are bound to accounts of
// this system. It lists the accounts that `flags` offer (kBrowseUsers, kBrowseGroups,
// kBrowseEveryone; see platform/accounts/accounts_picker.h) with their kind, narrows the list to a
// filter text, and takes typed names for accounts the listing misses (directories often do not
// enumerate). One account may be chosen with kBrowseSingleSelection, else several.
//
// Returns the chosen accounts in the order they were chosen, as "HOST\name" entries ("Everyone"
// for the group of all users) joined by ";", with no ";" at the end; empty when the user cancels
// or chooses nothing. Every returned name leads back to its account through LookupAccountKind.
//
// `owner` (may be null) is the window the dialog centres over; `title` is its caption (a default
// caption when empty). `initial_domain` (may be null) is accepted for the callers' sake only:
// every account of this system, directory accounts included, belongs to this computer's domain,
// so there is no other location to start in. Failures of the account lookups raise their
// exceptions to the caller.
std::string BrowseWindowsAccounts(gui::Form* owner, const std::string& title,
                                  const std::string* initial_domain, uint32_t flags);

}  // namespace pelorin
