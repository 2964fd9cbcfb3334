#include "database/items/pwd_items_list.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "crypto/exception.h"
#include "database/file/database_damaged.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_item.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_stream.h"

namespace pelorin {

namespace {

// Deeper nesting than any person makes: a stored tree beyond it is damaged (and reading it
// would exhaust the stack).
constexpr int kMaxFolderDepth = 1000;

// Lists from this length on keep a position index for entries that leave from the middle.
constexpr size_t kIndexFrom = 256;

int DepthOf(const TPwdFolder* folder) {
  int depth = 0;
  for (const TPwdFolder* f = folder; f != nullptr; f = f->GetParent()) ++depth;
  return depth;
}

}  // namespace

TPwdItemsList::TPwdItemsList(TPwdBase* base, TPwdFolder* ownerFolder, bool isReference)
    : base_(base), ownerFolder_(ownerFolder), isReference_(isReference) {}

TPwdItemsList::~TPwdItemsList() { FreeItems(); }

void TPwdItemsList::FreeItems() noexcept {
  // An empty list holds no items to free (a folder without children, a database object that
  // read only the plain part of its file).
  if (items_.empty()) return;
  destroying_ = true;
  if (!isReference_) {
    while (!items_.empty()) {
      TPwdItem* item = items_.back();
      items_.pop_back();
      delete item;
    }
  }
  destroying_ = false;
  std::vector<TPwdItem*>().swap(items_);
  holes_ = 0;
  leading_ = 0;
  positions_.reset();
  std::vector<uint32_t>().swap(holeCounts_);
  folderNames_.reset();
  LayoutChanged();
}

TPwdItem* TPwdItemsList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return items_[LiveStart() + static_cast<size_t>(index)];
}

int32_t TPwdItemsList::IndexOf(const TPwdItem* item) const {
  if (item == nullptr) return -1;
  // Holes in the middle of a long list: the entry's place less the holes before it.
  if (holes_ != leading_ && items_.size() >= kIndexFrom && EnsurePositions() &&
      EnsureHoleCounts()) {
    const auto found = positions_->find(item);
    if (found == positions_->end()) return -1;
    return static_cast<int32_t>(found->second - HolesBefore(found->second));
  }
  const auto start = items_.begin() + static_cast<std::ptrdiff_t>(LiveStart());
  const auto it = std::find(start, items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int32_t>(it - start);
}

int32_t TPwdItemsList::IndexOfGuid(const TGuid& guid) const {
  Settle();
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->Guid() == guid) return static_cast<int32_t>(i);
  }
  return -1;
}

TPwdItem* TPwdItemsList::Adopt(std::unique_ptr<TPwdItem> item) {
  items_.push_back(item.get());
  Appended(item.get());
  return item.release();
}

TPwdItem* TPwdItemsList::AddNew(uint8_t itemType, bool loading, const TGuid* guid) {
  if (ownerFolder_ != nullptr) {
    ownerFolder_->CheckRight("I");
  }
  std::unique_ptr<TPwdItem> item = TPwdItem::Create(itemType, this);
  if (!loading) {
    if (guid != nullptr) {
      item->guid_ = *guid;
    } else {
      item->NewGuid();
    }
    item->state_ = isInserting;
  }
  // Room first, so that adding cannot fail once the item is made; growth stays geometric.
  if (items_.size() == items_.capacity()) {
    items_.reserve(std::max<size_t>(8, 2 * items_.size()));
  }
  TPwdItem* added = Adopt(std::move(item));
  if (itemType == kItemTypeRecord && base_ != nullptr) {
    auto* record = static_cast<TPwdPassword*>(added);
    base_->RegisterRecord(record);
    record->registeredBase_ = base_;
  }
  return added;
}

void TPwdItemsList::Delete(int32_t index) {
  if (ownerFolder_ != nullptr) {
    ownerFolder_->CheckRight("D");
  }
  TPwdItem* item = GetItem(index);
  if (isReference_) {
    Settle();
    items_.erase(items_.begin() + index);
    LayoutChanged();
    return;
  }
  item->Destroy();
}

void TPwdItemsList::Clear() {
  if (isReference_) {
    if (items_.empty()) return;
    items_.clear();
    holes_ = 0;
    leading_ = 0;
    if (positions_ != nullptr) positions_->clear();
    LayoutChanged();
    return;
  }
  while (!Empty()) {
    TPwdItem* item = GetItem(0);
    if (ownerFolder_ != nullptr && !(base_ != nullptr && base_->UpdateCount() > 0)) {
      item->transactionGuid_ = ownerFolder_->TransactionGuid();
    }
    item->Destroy();
  }
}

void TPwdItemsList::Add(TPwdItem* item) {
  items_.push_back(item);
  Appended(item);
}

size_t TPwdItemsList::FoldersNamed(const std::string& name) const {
  if (folderNames_ == nullptr) {
    auto names = std::make_unique<std::unordered_map<std::string, size_t>>();
    for (const TPwdItem* item : Items()) {
      if (item->IsFolder()) ++(*names)[static_cast<const TPwdFolder*>(item)->Name()];
    }
    folderNames_ = std::move(names);
  }
  const auto it = folderNames_->find(name);
  return it == folderNames_->end() ? 0 : it->second;
}

void TPwdItemsList::CountName(const std::string& name, int delta) noexcept {
  if (folderNames_ == nullptr) return;
  try {
    size_t& count = (*folderNames_)[name];
    count += static_cast<size_t>(delta);
    if (count == 0) folderNames_->erase(name);
  } catch (...) {
    folderNames_.reset();  // counted again at the next need
  }
}

void TPwdItemsList::CountFolderName(const TPwdItem* item, int delta) noexcept {
  if (folderNames_ != nullptr && item->IsFolder()) {
    CountName(static_cast<const TPwdFolder*>(item)->Name(), delta);
  }
}

void TPwdItemsList::FolderRenamed(const std::string& from, const std::string& to) noexcept {
  CountName(from, -1);
  CountName(to, 1);
}

void TPwdItemsList::Appended(TPwdItem* item) noexcept {
  CountFolderName(item, 1);
  holeCountsValid_ = false;
  if (!positionsValid_) return;
  try {
    (*positions_)[item] = items_.size() - 1;
  } catch (...) {
    positionsValid_ = false;  // made again at the next release that needs it
  }
}

void TPwdItemsList::Remove(TPwdItem* item) { Release(item); }

void TPwdItemsList::MoveItem(int32_t from, int32_t to) {
  GetItem(from);
  Settle();
  to = std::clamp(to, 0, Count() - 1);
  LayoutChanged();
  TPwdItem* item = items_[static_cast<size_t>(from)];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
}

void TPwdItemsList::ApplyOrder(const std::vector<int32_t>& order) {
  Settle();
  if (order.size() != items_.size()) {
    throw std::invalid_argument("TPwdItemsList::ApplyOrder: wrong number of entries");
  }
  std::vector<bool> seen(items_.size(), false);
  std::vector<TPwdItem*> reordered;
  reordered.reserve(items_.size());
  for (const int32_t index : order) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size() ||
        seen[static_cast<size_t>(index)]) {
      throw std::invalid_argument("TPwdItemsList::ApplyOrder: not a permutation");
    }
    seen[static_cast<size_t>(index)] = true;
    reordered.push_back(items_[static_cast<size_t>(index)]);
  }
  items_ = std::move(reordered);
  LayoutChanged();
}

void TPwdItemsList::CloseHoles() const {
  if (holes_ == leading_) {
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(leading_));
  } else {
    std::erase(items_, nullptr);
  }
  holes_ = 0;
  leading_ = 0;
  LayoutChanged();
}

void TPwdItemsList::NoteHole(size_t at) noexcept {
  ++holes_;
  if (!holeCountsValid_) return;
  for (size_t i = at + 1; i < holeCounts_.size(); i += i & (~i + 1)) ++holeCounts_[i];
}

size_t TPwdItemsList::HolesBefore(size_t at) const noexcept {
  size_t count = 0;
  for (size_t i = at; i > 0; i -= i & (~i + 1)) count += holeCounts_[i];
  return count;
}

// The holes per place as a Fenwick tree: counting those before a place takes O(log n).
bool TPwdItemsList::EnsureHoleCounts() const noexcept {
  if (holeCountsValid_) return true;
  try {
    holeCounts_.assign(items_.size() + 1, 0);
  } catch (...) {
    return false;
  }
  for (size_t i = 1; i < holeCounts_.size(); ++i) {
    if (items_[i - 1] == nullptr) ++holeCounts_[i];
  }
  for (size_t i = 1; i < holeCounts_.size(); ++i) {
    const size_t parent = i + (i & (~i + 1));
    if (parent < holeCounts_.size()) holeCounts_[parent] += holeCounts_[i];
  }
  holeCountsValid_ = true;
  return true;
}

bool TPwdItemsList::EnsurePositions() const noexcept {
  if (positionsValid_) return true;
  try {
    if (positions_ == nullptr) {
      positions_ = std::make_unique<std::unordered_map<const TPwdItem*, size_t>>();
    }
    positions_->clear();
    positions_->reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] != nullptr) positions_->emplace(items_[i], i);
    }
    positionsValid_ = true;
  } catch (...) {
    // Without memory for the index entries are found the slow way.
    positions_.reset();
    positionsValid_ = false;
  }
  return positionsValid_;
}

bool TPwdItemsList::ReleaseAtFront(TPwdItem* item) noexcept {
  if (leading_ >= items_.size() || items_[leading_] != item) return false;
  items_[leading_] = nullptr;
  NoteHole(leading_);
  ++leading_;
  if (positionsValid_) positions_->erase(item);
  if (holes_ == items_.size()) CloseHoles();  // the list is empty: nothing to keep apart
  return true;
}

// Lists of many entries only: the position index is made at the first such release and kept up
// to date by additions until the order changes.
bool TPwdItemsList::ReleaseByIndex(TPwdItem* item) noexcept {
  if (items_.size() < kIndexFrom || !EnsurePositions()) return false;
  const auto found = positions_->find(item);
  if (found != positions_->end()) {
    items_[found->second] = nullptr;
    NoteHole(found->second);
    positions_->erase(found);
  }
  return true;
}

void TPwdItemsList::Release(TPwdItem* item) noexcept {
  if (destroying_) {
    return;
  }
  CountFolderName(item, -1);
  // Items leave from either end most of the time (deleting a folder's children, closing).
  if (!items_.empty() && items_.back() == item) {
    items_.pop_back();
    if (positionsValid_) positions_->erase(item);
    // The counts of the places before the last one do not depend on it.
    if (holeCountsValid_) holeCounts_.pop_back();
    if (holes_ == items_.size()) CloseHoles();
    return;
  }
  if (ReleaseAtFront(item) || ReleaseByIndex(item)) return;
  Settle();
  const auto it = std::find(items_.begin(), items_.end(), item);
  if (it != items_.end()) {
    items_.erase(it);
    LayoutChanged();
  }
}

void TPwdItemsList::LoadFromStream(TCryptStream& stream) {
  if (ownerFolder_ != nullptr && DepthOf(ownerFolder_) > kMaxFolderDepth) {
    throw EDatabaseDamaged("folders nested too deeply");
  }
  const uint32_t count = stream.ReadValue<uint32_t>(true);
  // Every item reads at least its type byte, so a damaged count ends at the end of the data;
  // nothing is reserved for it in advance.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t itemType = stream.ReadValue<uint8_t>(true);
    TPwdItem* item = AddNew(itemType, true, nullptr);
    item->LoadFromStream(stream);
  }
}

void TPwdItemsList::SaveToStream(TCryptStream& stream) {
  Settle();
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(items_.size()), true);
  for (TPwdItem* item : items_) {
    item->SaveToStream(stream);
  }
}

}  // namespace pelorin
