#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system/guid.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;
class TPwdFolder;
class TPwdItem;

// A list of items. An owning list (the children of a folder, the undo list) holds its items and
// frees them; a reference list (the database's record lists) only points to items that live
// elsewhere and never frees them.
class TPwdItemsList {
 public:
  TPwdItemsList(TPwdBase* base, TPwdFolder* ownerFolder, bool isReference);
  // Frees the items of an owning list without checks or logging (see TPwdItem::Destroy).
  virtual ~TPwdItemsList();
  // The same without ending the list: an owning list frees its items, a reference list forgets
  // them, and the list is empty (and holds no memory) afterwards. Nothing to do for an empty
  // list.
  void FreeItems() noexcept;
  TPwdItemsList(const TPwdItemsList&) = delete;
  TPwdItemsList& operator=(const TPwdItemsList&) = delete;

  TPwdBase* Base() const { return base_; }
  // The folder whose children the list holds, or none.
  TPwdFolder* OwnerFolder() const { return ownerFolder_; }
  bool IsReference() const { return isReference_; }
  virtual bool IsUndoList() const { return false; }

  int32_t Count() const { return static_cast<int32_t>(items_.size() - holes_); }
  bool Empty() const { return items_.size() == holes_; }
  // Raises for an index out of range.
  TPwdItem* GetItem(int32_t index) const;
  const std::vector<TPwdItem*>& Items() const {
    Settle();
    return items_;
  }
  int32_t IndexOf(const TPwdItem* item) const;
  // The index of the item with that GUID, -1 when none.
  int32_t IndexOfGuid(const TGuid& guid) const;

  // Creates, adds and returns a folder (1) or record (2): checks "I" on the owner folder; unless
  // loading, the item gets the given GUID (or a new one) and starts inserting (state 0); a
  // loaded item stays in state 2. A record is registered with the database.
  TPwdItem* AddNew(uint8_t itemType, bool loading, const TGuid* guid);

  // Checks "D" on the owner folder; an owning list then deletes the item (TPwdItem::Destroy),
  // a reference list only removes the entry.
  virtual void Delete(int32_t index);
  // An owning list deletes its first item until it is empty; unless the database is updating,
  // each item first takes over the owner folder's transaction, so that a folder's deletion and
  // its children's form one transaction. A reference list is only emptied.
  virtual void Clear();

  // Reference lists: add or drop an entry.
  void Add(TPwdItem* item);
  void Remove(TPwdItem* item);
  // Moves the entry at `from` to `to` (clamped to the list); the others keep their order.
  void MoveItem(int32_t from, int32_t to);
  // Puts the entries into a new order: entry i becomes the one that was at order[i]. Raises
  // unless order is a permutation of the indexes.
  void ApplyOrder(const std::vector<int32_t>& order);

  // u32 count (plain), then each item's layout, which starts with its type byte.
  void LoadFromStream(TCryptStream& stream);
  void SaveToStream(TCryptStream& stream);

  // How many folders among the entries have exactly that name (for the checks that sibling
  // folders differ in name). The first call reads every entry; the count is then kept up to
  // date as entries come and go and folders are renamed (FolderRenamed), so that making many
  // sibling folders costs one look-up each, not a pass over the siblings.
  size_t FoldersNamed(const std::string& name) const;
  // A folder among the entries changed its name.
  void FolderRenamed(const std::string& from, const std::string& to) noexcept;

 protected:
  // Owning lists: takes the item over (its owner must be this list).
  TPwdItem* Adopt(std::unique_ptr<TPwdItem> item);

 private:
  friend class TPwdItem;
  // Called by a leaving item: drops its entry without freeing it.
  void Release(TPwdItem* item) noexcept;

  // Entries leave in O(1) where they can: a leaving entry becomes a hole, and the holes are
  // closed up, keeping the order, at the next read of the list that needs the vector itself.
  // An entry that leaves from the front (deleting a folder's records in their order, moving a
  // folder's children) becomes a leading hole; while every hole is a leading one, counting,
  // indexing and finding skip them without closing them. A list of many entries also finds an
  // entry that leaves from the middle through a position index, and tells an entry's index
  // among holes in the middle from that index and a count of the holes before each place
  // (O(log n)). Deleting many items one by one, in any order, is then linear up to a log factor
  // instead of quadratic. Reading a list may thus change it: lists are used from one thread
  // only.
  void Settle() const {
    if (holes_ != 0) CloseHoles();
  }
  // Settles unless every hole is a leading one; the first live entry's place in items_.
  size_t LiveStart() const {
    if (holes_ != leading_) CloseHoles();
    return leading_;
  }
  void CloseHoles() const;
  bool ReleaseAtFront(TPwdItem* item) noexcept;
  bool ReleaseByIndex(TPwdItem* item) noexcept;
  void NoteHole(size_t at) noexcept;
  size_t HolesBefore(size_t at) const noexcept;
  bool EnsurePositions() const noexcept;
  bool EnsureHoleCounts() const noexcept;
  void Appended(TPwdItem* item) noexcept;
  // The places of the entries changed: the position index and the hole counts are made again
  // when next needed.
  void LayoutChanged() const noexcept {
    positionsValid_ = false;
    holeCountsValid_ = false;
  }

  TPwdBase* base_;
  TPwdFolder* ownerFolder_;
  bool isReference_;
  bool destroying_ = false;
  mutable std::vector<TPwdItem*> items_;
  mutable size_t holes_ = 0;
  // How many of the holes stand before the first live entry (items_[0 .. leading_)).
  mutable size_t leading_ = 0;
  // Where each entry stands in items_; valid while positionsValid_ (holes keep positions). Made
  // for long lists only, at their first need: most lists (a folder's children, the record lists
  // of a database only listed) never need it.
  mutable std::unique_ptr<std::unordered_map<const TPwdItem*, size_t>> positions_;
  mutable bool positionsValid_ = false;
  // Holes per place of items_ as a Fenwick tree (index i + 1 for place i); valid while
  // holeCountsValid_.
  mutable std::vector<uint32_t> holeCounts_;
  mutable bool holeCountsValid_ = false;
  // The folder names among the entries and how many folders have each (FoldersNamed); none
  // until the first count is asked for, and none again when keeping it up to date fails.
  mutable std::unique_ptr<std::unordered_map<std::string, size_t>> folderNames_;
  void CountFolderName(const TPwdItem* item, int delta) noexcept;
  void CountName(const std::string& name, int delta) noexcept;
};

}  // namespace pelorin
