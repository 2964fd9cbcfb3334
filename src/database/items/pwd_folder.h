#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/items/pwd_item.h"
#include "database/items/pwd_items_list.h"

namespace pelorin {

class TPwdFieldsList;

inline constexpr const char* kDuplicateFolderName = "Duplicate folder name '%s'.";

// A folder of the item tree: a name unique among its sibling folders, its children, and
// optionally its own field list (without one it uses the list of its nearest ancestor that has
// one; the database root always has one).
class TPwdFolder : public TPwdItem {
 public:
  explicit TPwdFolder(TPwdItemsList* owner);
  ~TPwdFolder() override;

  const std::string& Name() const { return name_; }
  TPwdItemsList* GetItems() const { return const_cast<TPwdItemsList*>(&items_); }

  // Field lists.
  bool HasOwnFields() const { return fields_ != nullptr; }
  TPwdFieldsList* OwnFields() const { return fields_.get(); }
  // The own list, else the parent's effective list.
  TPwdFieldsList* GetFields() const;
  // Gives the folder its own list (an existing one is emptied): mode 0 empty, 1 the default
  // fields, 2 a copy of the parent's effective list with every id replaced by -id - 2.
  void CreateOwnFields(uint8_t mode);
  // With an own list equal in layout to the parent's, the own list is dropped (the folder
  // inherits again) and the result is true.
  bool DropOwnFieldsIfSame();

  // Renames (unique among sibling folders, case-sensitive); logged as a change of the name.
  virtual void SetName(const std::string& value);
  // Name, or "Name (2)", "Name (3)" ... whichever no other sibling folder has.
  std::string MakeUniqueName(const std::string& name) const;
  // The names below the root, outermost first, joined with "\"; empty for the root.
  std::string GetPath() const;
  // The folder itself or the first item with the GUID; with `recursive` each child folder's
  // subtree is searched right after the child.
  TPwdItem* FindByGuid(const TGuid& guid, bool recursive);

  // The stored sort settings (field id, -1 = none; direction).
  int32_t SortColumn() const { return sortColumn_; }
  bool SortDescending() const { return sortDescending_; }
  // Stores both without checks (loading, copying); the session's choice is not touched.
  void SetStoredSortOrder(int32_t column, bool descending) {
    sortColumn_ = column;
    sortDescending_ = descending;
  }
  // The sort settings of a session that may not modify the folder (not stored), and the index
  // of the sort field in the effective field list (-1 = none).
  int32_t SessionSortColumn() const { return sessionSortColumn_; }
  bool SessionSortDescending() const { return sessionSortDescending_; }
  int32_t SortFieldIndex() const { return sortFieldIndex_; }

  // The session's sort choice (item_sort.cpp). The active pair is the stored one when the
  // session may modify the folder (right "U"), else the session's own pair; a change of the
  // stored pair marks the database modified when it remembers sort orders. The first
  // GetSortColumn chooses the stored column without marking anything modified.
  void SetSortColumn(int32_t fieldId);
  int32_t GetSortColumn();
  void SetSortDescending(bool value);
  bool GetSortDescending();
  // Sorts the database's collected records by the field; descending 255 keeps the direction.
  void SortRecords(int32_t fieldId, uint8_t descending);

  void Assign(TPwdItem& source) override;
  void LogChange(uint8_t action) override;
  void SaveToStream(TCryptStream& stream) override;
  void LoadFromStream(TCryptStream& stream) override;

 protected:
  // For the database root, which is its own items' database.
  TPwdFolder(TPwdItemsList* owner, TPwdBase* itemsBase);
  // Where the folder's own field list lives: none (the default) makes one apart when the folder
  // gets its own; the database root, which always has its own, keeps one inside it.
  virtual TPwdFieldsList* FieldsStore() { return nullptr; }

  void BeforeDestroy() override;
  // Without checks: the name as loaded.
  void SetNameValue(std::string name) { Renamed(std::move(name)); }
  // Frees the children without checks (at destruction, and when a database is closed or read
  // again); the list stays, empty.
  void FreeChildren() noexcept;
  // Drops the own list without checks.
  void ReleaseOwnFields() noexcept;

 private:
  bool IsDatabaseRoot() const;
  // Takes the name, and tells the list it is in (which counts its folders' names).
  void Renamed(std::string name);
  void ReadSortSettings(TCryptStream& stream);

  std::string name_;
  // Part of the folder: a folder always has its list of children, and making it apart cost an
  // allocation per folder (and per database object, also one only listed).
  TPwdItemsList items_;
  std::unique_ptr<TPwdFieldsList, TPartDeleter<TPwdFieldsList>> fields_;

  // Sorting. The sort operations of the record list add the choice of the active pair.
  int32_t sortColumn_ = -1;
  int32_t sessionSortColumn_ = -1;
  int32_t sortFieldIndex_ = -1;
  bool sortDescending_ = false;
  bool sessionSortDescending_ = false;
  // The active pair: none until first use.
  int32_t* activeSortColumn_ = nullptr;
  bool* activeSortDescending_ = nullptr;
};

}  // namespace pelorin
