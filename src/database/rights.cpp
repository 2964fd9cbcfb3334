#include "database/rights.h"

#include "database/pwd_base.h"
#include "database/pwd_item.h"

namespace pelorin {

// Every right holds on an item without database, while the database is updating (loading,
// undo, closing) and while it has no password (nothing is protected yet).
//
// The evaluation of the session's permissions (the nearest permissions list against the
// session's user and groups, denied letters, read-only databases) comes with the users and
// groups of a database. Until then an open database grants every right too.
bool TPwdItem::HasRight(std::string_view rights, bool all) const {
  const TPwdBase* base = GetBase();
  if (base == nullptr || base->UpdateCount() > 0 || !base->IsOpen()) {
    return true;
  }
  (void)rights;
  (void)all;
  return true;
}

}  // namespace pelorin
