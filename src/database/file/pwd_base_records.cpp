// The records collected for display and whether the session may change anything.
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"

namespace pelorin {

namespace {

// Depth-first: the first item with its own permissions that grants a modifying right.
bool HasEditableItem(const TPwdFolder& folder) {
  const TPwdItemsList& items = *folder.GetItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    const TPwdItem* item = items.GetItem(i);
    if (!item->InheritsPermissions() && item->HasRight("IUD", false)) return true;
    if (const auto* sub = dynamic_cast<const TPwdFolder*>(item)) {
      if (HasEditableItem(*sub)) return true;
    }
  }
  return false;
}

}  // namespace

void TPwdBase::CollectRecords(TItemFilter filter) {
  recordFilter_ = std::move(filter);
  records_.Clear();
  recordsHaveFiles_ = false;
  const bool admin = HasRight("A", true);
  for (TPwdItem* item : allRecords_.Items()) {
    auto* record = static_cast<TPwdPassword*>(item);
    if (!admin && !record->HasRight("", false)) continue;
    if (recordFilter_ && !recordFilter_(*record)) continue;
    records_.Add(record);
    if (record->HasFiles()) recordsHaveFiles_ = true;
  }
}

bool TPwdBase::CanModify() const {
  if (ReadOnly()) return false;
  if (HasRight("IUD", false)) return true;
  return HasEditableItem(*this);
}

}  // namespace pelorin
