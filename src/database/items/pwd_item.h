#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/guid.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;
class TPwdFolder;
class TPwdItemsList;
class TPwdPermissionsList;
class TPwdUndoList;

// Edit states of an item.
enum TPwdItemState : uint8_t {
  isInserting = 0,  // added, not yet posted
  isEditing = 1,
  isBrowse = 2,   // posted (the state a new object starts in)
  isFreeing = 3,  // being freed by Cancel: no checks, no log, no undo entry
};

inline constexpr uint8_t kItemTypeFolder = 1;
inline constexpr uint8_t kItemTypeRecord = 2;

// Icon numbers from this one on name custom icons of the database (number - 23).
inline constexpr int32_t kFirstCustomIcon = 23;

// Actions of change records and undo entries.
inline constexpr uint8_t kActionInsert = 0;
inline constexpr uint8_t kActionUpdate = 1;
inline constexpr uint8_t kActionDelete = 2;

// Change-record codes for changes that are not record values (values use the field id).
inline constexpr int32_t kChangeFolderName = -1;
inline constexpr int32_t kChangeIcon = -2;
inline constexpr int32_t kChangeAttachment = -3;
inline constexpr int32_t kChangeFieldDefinition = -4;
inline constexpr int32_t kChangeSectionName = -5;

inline constexpr const char* kUnknownItemType = "Unknown item type.";
inline constexpr const char* kNotInEditMode = "Not in edit mode.";

// The deleter of a part that an item may have (its own permissions, a folder's own fields):
// frees a part made apart, never the one that the database root keeps inside itself.
template <typename T>
struct TPartDeleter {
  bool owned = true;
  void operator()(T* part) const noexcept {
    if (owned) delete part;
  }
};

// An item of a database's tree: a folder (TPwdFolder) or a record (TPwdPassword). Items are
// identified by GUID and edited in states: AddNew or Edit, changes, then Post or Cancel. All
// changes of one edit share one change transaction (TransactionGuid), which groups their change
// records and the undo entry.
//
// Items always live on the heap. Their owning list holds them; Destroy is the checked deletion
// (rights, change log, undo copy) and may raise, leaving the item in place. The C++ destructor
// only releases memory and never raises: it is what closing a database and freeing copies use.
class TPwdItem {
 public:
  virtual ~TPwdItem();
  TPwdItem(const TPwdItem&) = delete;
  TPwdItem& operator=(const TPwdItem&) = delete;

  // A new item of the class of the type (1 folder, 2 record) for the owner list, which does not
  // hold it yet. Raises kUnknownItemType for any other type.
  static std::unique_ptr<TPwdItem> Create(uint8_t itemType, TPwdItemsList* owner);

  uint8_t ItemType() const { return itemType_; }
  bool IsFolder() const { return itemType_ == kItemTypeFolder; }
  // The list holding the item; none for the database root and for free copies.
  TPwdItemsList* Owner() const { return owner_; }
  const TGuid& Guid() const { return guid_; }
  void SetGuid(const TGuid& guid) { guid_ = guid; }
  // The stored icon number (GetIcon gives what the session may see).
  int32_t Icon() const { return icon_; }
  TPwdPermissionsList* Permissions() const { return permissions_.get(); }
  TPwdItemState State() const { return state_; }
  // Only for copies held in the undo list.
  uint8_t UndoAction() const { return undoAction_; }
  const TGuid& ParentGuid() const { return parentGuid_; }
  const TGuid& TransactionGuid() const { return transactionGuid_; }
  void SetTransactionGuid(const TGuid& guid) { transactionGuid_ = guid; }

  // Free for the caller (the interface marks items with it); copied by Assign, never stored.
  uintptr_t Tag = 0;

  // The database: the owner list's; none without owner. The database returns itself.
  virtual TPwdBase* GetBase() const;
  // The folder holding the item; none for the root and free copies.
  TPwdFolder* GetParent() const;

  // Edit states and the change transaction.
  void Edit();
  void Post();
  void Cancel();
  // Raises kNotInEditMode unless inserting or editing (or the database is updating).
  void CheckEditing() const;
  // CheckEditing, then "I" for an inserting item or "U" for an editing one.
  void CheckModifyRight() const;

  // Rights: CheckRight raises "Access denied." unless HasRight (rights, all letters).
  void CheckRight(std::string_view rights) const;
  bool HasRight(std::string_view rights, bool all) const;
  // HasRight("", false), whether the session may see the item, for a walk that knows the
  // parent's answer already: an item that inherits its permissions has its parent's.
  bool MaySeeBelow(bool parent_may_see) const {
    return InheritsPermissions() ? parent_may_see : HasRight("", false);
  }

  // Guid := a new GUID.
  void NewGuid();
  // Starts the change transaction when none is pending.
  void EnsureTransaction();
  // The database is not updating, logs changes, and the item is not inserting.
  bool IsChangeLogged() const;
  // EnsureTransaction, then, when the item's changes are logged, one change record.
  void AddChange(uint8_t action, int32_t fieldId, const std::string& oldValue,
                 const std::string& newValue, const TGuid* objectGuid);
  // Change records of the item's content: 0 when a new item is posted, 2 when it is deleted.
  virtual void LogChange(uint8_t action);

  // Takes over the source's content (edit-state and rights check, Tag, icon).
  virtual void Assign(TPwdItem& source);

  // Copies or moves the item with its whole subtree into the folder, which may belong to
  // another database: new items with new GUIDs take over the content (values matched between
  // field lists, attachments carried); a move then deletes the sources. All of it is one change
  // transaction. Returns the new top item (item_copy.cpp).
  TPwdItem* CopyTo(TPwdFolder& folder) { return CopyOrMove(folder, false); }
  TPwdItem* MoveTo(TPwdFolder& folder) { return CopyOrMove(folder, true); }
  TPwdItem* CopyOrMove(TPwdFolder& folder, bool move);

  // The icon number when the session may see the item, else 0.
  int32_t GetIcon() const;
  void SetIcon(int32_t index);
  // The source's visible icon; a custom icon of another database is found by its GUID here or,
  // for an administrator, copied over (else icon 0).
  void AssignIcon(TPwdItem& source);

  // Permissions: an item without its own list inherits its parent's.
  bool InheritsPermissions() const { return permissions_ == nullptr; }
  TPwdPermissionsList* GetEffectivePermissions() const;
  void SetInheritPermissions(bool value);

  // The item's part of the stream layout; the type byte is written here and read by the list.
  virtual void SaveToStream(TCryptStream& stream);
  virtual void LoadFromStream(TCryptStream& stream);

  // The checked deletion, in order: (a folder first deletes its children) "D" on the item, then
  // for an owned item of a database that is not updating the change records and the undo copy;
  // then the database is marked modified, a record leaves the record lists, and the item leaves
  // its owner and is freed. A check that fails raises and leaves the item where it is. In
  // state 3 (Cancel of a new item) nothing is checked or logged.
  void Destroy();

 protected:
  TPwdItem(TPwdItemsList* owner, uint8_t itemType);

  // Work a class does at the start of Destroy (a folder deletes its children here).
  virtual void BeforeDestroy() {}
  // Where the item's own permissions live: none (the default) makes a list apart when the
  // item stops inheriting; the database root, which always has its own, keeps one inside it.
  virtual TPwdPermissionsList* PermissionsStore() { return nullptr; }
  // For an item being made that has its own permissions from the start (the database root):
  // the empty store, without the checks and the modified mark of SetInheritPermissions.
  void StartWithOwnPermissions();
  // Called at the end of Post.
  virtual void AfterPost() {}
  // Leaving the tree: a record leaves the database's record lists.
  virtual void DetachFromBase(TPwdBase& base);

  bool BaseUpdating() const;
  void MarkModified();
  void SetStateValue(TPwdItemState state) { state_ = state; }
  void SetIconValue(int32_t icon) { icon_ = icon; }

 private:
  friend class TPwdItemsList;
  friend class TPwdUndoList;

  uint8_t itemType_;
  TPwdItemsList* owner_;
  TGuid guid_{};
  int32_t icon_ = 0;
  std::unique_ptr<TPwdPermissionsList, TPartDeleter<TPwdPermissionsList>> permissions_;
  TPwdItemState state_ = isBrowse;
  uint8_t undoAction_ = 0;
  TGuid parentGuid_{};
  TGuid transactionGuid_{};
};

}  // namespace pelorin
