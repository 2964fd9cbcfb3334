#include "database/users/rights.h"

#include <algorithm>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/pwd_item.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"

namespace pelorin {

namespace {

bool Contains(std::string_view letters, char c) { return letters.find(c) != std::string::npos; }

}  // namespace

// The session's rights on the item, from the nearest permissions list:
//  1. Every right holds on an item without database, while the database is updating (loading,
//     undo, closing) and while it has no password (nothing is protected yet).
//  2. The entries of the list that name the session's user or one of its groups are merged:
//     their allowed letters (MergeRights, starting from "-") and the union of their denied
//     letters. Every entry is looked at, so that repeated entries for one GUID (possible in a
//     stored file) cannot hide a denial behind them.
//  3. No matching entry: nothing is allowed, not even seeing the item. Asked for no letters:
//     the item is visible.
//  4. An administrator session (empty session rights or "A") is allowed every letter.
//  5. A letter is refused when the allowed letters lack it, when it is denied, or when the
//     database is read-only and the letter modifies ("A", "D", "I", "U").
//  6. With `all` every letter must be granted, else one is enough.
// Permission entries are only compared by GUID: an entry naming nobody never matches.
bool TPwdItem::HasRight(std::string_view rights, bool all) const {
  const TPwdBase* base = GetBase();
  if (base == nullptr || base->UpdateCount() > 0 || !base->IsOpen()) {
    return true;
  }
  const std::vector<TGuid>& session = base->SessionGuids();
  std::string allowed = "-";
  std::string denied;
  bool matched = false;
  if (const TPwdPermissionsList* list = GetEffectivePermissions()) {
    for (int32_t i = 0; i < list->Count(); ++i) {
      const TPwdPermission& entry = *list->GetItem(i);
      if (std::find(session.begin(), session.end(), entry.Guid()) == session.end()) continue;
      matched = true;
      allowed = MergeRights(allowed, entry.Rights());
      for (const char c : entry.DeniedRights()) {
        if (!Contains(denied, c)) denied.push_back(c);
      }
    }
  }
  if (!matched) return false;
  if (rights.empty()) return true;

  const std::string& sessionRights = base->SessionRights();
  if (sessionRights.empty() || Contains(sessionRights, 'A')) allowed.clear();

  for (const char c : rights) {
    const bool refused = (!allowed.empty() && !Contains(allowed, c)) || Contains(denied, c) ||
                         (base->ReadOnly() && Contains("ADIU", c));
    if (all && refused) return false;
    if (!all && !refused) return true;
  }
  return all;
}

}  // namespace pelorin
