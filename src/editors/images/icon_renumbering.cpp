#include "editors/images/icon_renumbering.h"

#include <algorithm>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"

namespace pelorin {

std::vector<int32_t> BuildIconRenumbering(const std::vector<int32_t>& entry_images,
                                          int32_t old_count) {
  std::vector<int32_t> map(static_cast<size_t>(std::max(old_count, 0)), -kFirstCustomIcon);
  int32_t j = 0;  // the first old position not mapped yet
  int32_t d = 0;  // old icons skipped (deleted) so far
  for (const int32_t k : entry_images) {
    // One step per entry: an entry moves the cursor at most once.
    if (j >= old_count) break;
    const int32_t t = std::min(k, old_count - 1);
    if (t < j) continue;
    d += t - j;
    for (int32_t p = j; p <= t; ++p) map[static_cast<size_t>(p)] = t - d;
    j = t + 1;
  }
  return map;
}

int32_t RenumberIcon(int32_t icon, const std::vector<int32_t>& map) {
  if (icon < kFirstCustomIcon) return icon;
  const int64_t position = static_cast<int64_t>(icon) - kFirstCustomIcon;
  if (position >= static_cast<int64_t>(map.size())) return icon;
  return map[static_cast<size_t>(position)] + kFirstCustomIcon;
}

namespace {

int32_t Renumber(TPwdFolder& folder, const std::vector<int32_t>& map) {
  int32_t changed = 0;
  auto apply = [&](TPwdItem& item) {
    const int32_t icon = RenumberIcon(item.Icon(), map);
    if (icon != item.Icon()) {
      item.SetIcon(icon);
      ++changed;
    }
  };
  apply(folder);
  TPwdItemsList* items = folder.GetItems();
  if (items == nullptr) return changed;
  for (int32_t i = 0; i < items->Count(); ++i) {
    TPwdItem* item = items->GetItem(i);
    if (item->IsFolder()) {
      changed += Renumber(static_cast<TPwdFolder&>(*item), map);
    } else {
      apply(*item);
    }
  }
  return changed;
}

}  // namespace

int32_t RenumberTreeIcons(TPwdFolder& root, const std::vector<int32_t>& map) {
  // A change of the database's own icon list, not of each item: under the update counter the
  // items take their new numbers without edit state, rights checks or change records.
  TPwdUpdateScope update(root.GetBase());
  return Renumber(root, map);
}

}  // namespace pelorin
