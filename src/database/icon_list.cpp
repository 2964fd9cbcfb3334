/*
 * Keeps the custom icons in three vectors that share one index, so each change is made to all of
 * them alike. Between databases an icon is recognized by its GUID, not by its position.
 */
#include "database/icon_list.h"

#include "database/guid_routines.h"

namespace pelorin {

const TGuid* TIconList::GuidOf(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &guids_[static_cast<size_t>(index)];
}

int32_t TIconList::IndexOfGuid(const TGuid& guid) const {
  for (size_t i = 0; i < guids_.size(); ++i) {
    if (guids_[i] == guid) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TIconList::Add(std::string block1, std::string block2, const TGuid* guid) {
  TGuid id{};
  if (guid != nullptr) {
    id = *guid;
  } else {
    CreateGuidOrRaise(id);
  }
  images1_.push_back(std::move(block1));
  images2_.push_back(std::move(block2));
  guids_.push_back(id);
  return GetCount() - 1;
}

int32_t TIconList::CopyIcon(const TIconList& source, int32_t index) {
  const TGuid* guid = source.GuidOf(index);
  // GuidOf also serves as the range check, so -1 means either a bad index or an icon already here.
  if (guid == nullptr || IndexOfGuid(*guid) >= 0) return -1;
  const auto at = static_cast<size_t>(index);
  return Add(source.images1_[at], source.images2_[at], guid);
}

void TIconList::Delete(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  // Later icons move down by one: deleting icon 1 of 3 makes icon 2 the new icon 1.
  images1_.erase(images1_.begin() + index);
  images2_.erase(images2_.begin() + index);
  guids_.erase(guids_.begin() + index);
}

void TIconList::Clear() {
  images1_.clear();
  images2_.clear();
  guids_.clear();
}

}  // namespace pelorin
