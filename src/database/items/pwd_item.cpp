/*
 * Carries an item through its edit states and ties each edit to one change transaction, one undo
 * entry and its change records. Edit stores an undo copy before anything changes, the setters
 * start the transaction, and Post uses the presence of its GUID to decide whether that copy is
 * kept or dropped. While the database's update count is above zero, undo entries and change
 * records are skipped. Destroy runs the checked deletion, whereas the destructor merely leaves the
 * owner list.
 */
#include "database/items/pwd_item.h"

#include <cstring>
#include <stdexcept>

#include "crypto/exception.h"
#include "database/attachments/icon_list.h"
#include "database/changes/undo_list.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/items/guid_routines.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_stream.h"
#include "database/users/permissions.h"

namespace pelorin {

TPwdItem::TPwdItem(TPwdItemsList* owner, uint8_t itemType) : itemType_(itemType), owner_(owner) {
  // The right to insert is asked of the folder that will hold the item. The root and free copies
  // have no such folder and skip the check.
  if (owner != nullptr && owner->OwnerFolder() != nullptr) {
    owner->OwnerFolder()->CheckRight("I");
  }
}

TPwdItem::~TPwdItem() {
  // Destroy clears owner_ before deleting, so the item is not released twice.
  if (owner_ != nullptr) {
    owner_->Release(this);
  }
}

std::unique_ptr<TPwdItem> TPwdItem::Create(uint8_t itemType, TPwdItemsList* owner) {
  switch (itemType) {
    case kItemTypeFolder:
      return std::make_unique<TPwdFolder>(owner);
    case kItemTypeRecord:
      return std::make_unique<TPwdPassword>(owner);
    default:
      throw Exception(kUnknownItemType);
  }
}

TPwdBase* TPwdItem::GetBase() const { return owner_ != nullptr ? owner_->Base() : nullptr; }

TPwdFolder* TPwdItem::GetParent() const {
  return owner_ != nullptr ? owner_->OwnerFolder() : nullptr;
}

bool TPwdItem::BaseUpdating() const {
  const TPwdBase* base = GetBase();
  // Without a database this is false, so a free copy must be in an edit state before CheckEditing
  // lets it change.
  return base != nullptr && base->UpdateCount() > 0;
}

void TPwdItem::MarkModified() {
  if (TPwdBase* base = GetBase()) {
    base->SetModified(true);
  }
}

// ---------------------------------------------------------------------------------------------
// Edit states

void TPwdItem::Edit() {
  if (state_ != isBrowse) {
    return;
  }
  // A refusal raises before the state changes, so the item stays in browse state.
  CheckRight("U");
  state_ = isEditing;
  // The null GUID means no change yet; Post relies on this to recognise an edit that changed
  // nothing.
  transactionGuid_ = TGuid{};
  TPwdBase* base = GetBase();
  if (base != nullptr && base->UpdateCount() == 0) {
    // The copy must be taken before the first change. It has no transaction GUID yet; Post
    // supplies it, and both Post and Cancel expect this entry to be the last one in the undo list.
    base->UndoList().AddUndo(kActionUpdate, *this, TGuid{});
  }
}

void TPwdItem::Post() {
  // Posting belongs to an edit; an item that is not being edited has nothing to post (and must
  // not touch an undo entry that is not its own).
  if (state_ != isInserting && state_ != isEditing) {
    return;
  }
  const bool wasInserting = state_ == isInserting;
  // The state changes before LogChange because IsChangeLogged is false for an inserting item, and
  // the insertion would go unrecorded.
  state_ = isBrowse;
  if (wasInserting) {
    LogChange(kActionInsert);
  }
  TPwdBase* base = GetBase();
  if (base != nullptr && base->UpdateCount() == 0) {
    TPwdUndoList& undo = base->UndoList();
    if (transactionGuid_.IsNull()) {
      undo.DeleteLast();  // the copy Edit made: nothing changed
    } else if (wasInserting) {
      // A new item got no undo copy from Edit, so its entry is added now, under the transaction
      // that LogChange started.
      undo.AddUndo(kActionInsert, *this, transactionGuid_);
    } else if (!undo.Empty()) {
      // The copy made by Edit now gets the GUID that groups it with the change records of this
      // edit.
      undo.GetItem(undo.Count() - 1)->SetTransactionGuid(transactionGuid_);
    }
    // Clearing the GUID makes the next edit start a transaction of its own.
    transactionGuid_ = TGuid{};
  }
  AfterPost();
}

void TPwdItem::Cancel() {
  if (state_ == isInserting) {
    // This state makes Destroy skip rights, log and undo. The item is freed by the call, so the
    // caller's pointer is invalid afterwards.
    state_ = isFreeing;
    Destroy();
    return;
  }
  if (state_ == isEditing) {
    state_ = isBrowse;
    TPwdBase* base = GetBase();
    if (base != nullptr && base->UpdateCount() == 0) {
      transactionGuid_ = TGuid{};
      base->UndoList().DeleteLast();
    }
  }
}

void TPwdItem::CheckEditing() const {
  // While the database is updating, changes are accepted in any state.
  if (!BaseUpdating() && state_ != isInserting && state_ != isEditing) {
    throw Exception(kNotInEditMode);
  }
}

void TPwdItem::CheckModifyRight() const {
  CheckEditing();
  CheckRight(state_ == isInserting ? "I" : "U");
}

void TPwdItem::CheckRight(std::string_view rights) const {
  if (!HasRight(rights, true)) {
    RaiseAccessDenied();
  }
}

// ---------------------------------------------------------------------------------------------
// Identity and transactions

void TPwdItem::NewGuid() { CreateGuidOrRaise(guid_); }

void TPwdItem::EnsureTransaction() {
  // A pending transaction is kept, so several changes in one edit share a GUID and repeated calls
  // have no further effect.
  if (transactionGuid_.IsNull()) {
    CreateGuidOrRaise(transactionGuid_);
  }
}

bool TPwdItem::IsChangeLogged() const {
  const TPwdBase* base = GetBase();
  return base != nullptr && base->UpdateCount() == 0 && base->LogChanges() && state_ != isInserting;
}

void TPwdItem::LogChange(uint8_t) { EnsureTransaction(); }

void TPwdItem::Assign(TPwdItem& source) {
  CheckModifyRight();
  Tag = source.Tag;
  AssignIcon(source);
}

// ---------------------------------------------------------------------------------------------
// Icons

int32_t TPwdItem::GetIcon() const { return HasRight("", false) ? icon_ : 0; }

void TPwdItem::SetIcon(int32_t index) {
  if (index == icon_) {
    return;
  }
  CheckModifyRight();
  const TGuid* iconGuid = nullptr;
  if (TPwdBase* base = GetBase(); base != nullptr && index >= kFirstCustomIcon) {
    // Custom icons are counted from 23: number 25 is position 2 in the icon list. The change
    // record carries the icon's GUID, as a position holds only within one database.
    iconGuid = base->Icons().GuidOf(index - kFirstCustomIcon);
  }
  AddChange(kActionUpdate, kChangeIcon, "", "", iconGuid);
  icon_ = index;
  MarkModified();
  EnsureTransaction();
}

void TPwdItem::AssignIcon(TPwdItem& source) {
  const int32_t visible = source.GetIcon();
  TPwdBase* mine = GetBase();
  TPwdBase* theirs = source.GetBase();
  // Built-in numbers mean the same in every database, and within one database custom numbers match
  // too, so the number can be taken over unchanged.
  if (visible < kFirstCustomIcon || mine == nullptr || theirs == nullptr || mine == theirs) {
    SetIcon(visible);
    return;
  }
  // A custom icon of another database: ours is the one with the same GUID.
  const TGuid* guid = theirs->Icons().GuidOf(visible - kFirstCustomIcon);
  int32_t index = guid != nullptr ? mine->Icons().IndexOfGuid(*guid) : -1;
  // The icon is copied only when no icon here has its GUID, which avoids duplicates.
  if (index < 0 && guid != nullptr && mine->HasRight("A", true)) {
    index = mine->Icons().CopyIcon(theirs->Icons(), visible - kFirstCustomIcon);
  }
  // For example, source icon 25 whose GUID is at position 4 here becomes 27. When it is neither
  // found nor copied, the item gets icon 0.
  SetIcon(index >= 0 ? kFirstCustomIcon + index : 0);
}

// ---------------------------------------------------------------------------------------------
// Stream layout

void TPwdItem::SaveToStream(TCryptStream& stream) {
  stream.WriteValue<uint8_t>(itemType_, true);
  // GUID, icon and the inherits byte in one write.
  uint8_t head[16 + 4 + 1];
  // The layout is fixed: bytes 0 to 15 GUID, 16 to 19 icon, 20 the inherits flag. LoadFromStream
  // reads the same 21 bytes.
  std::memcpy(head, guid_.bytes.data(), 16);
  std::memcpy(head + 16, &icon_, 4);
  head[20] = permissions_ == nullptr ? 1 : 0;
  stream.WriteData(head, static_cast<int32_t>(sizeof(head)), false);
  if (permissions_ != nullptr) {
    permissions_->SaveToStream(stream);
  }
}

void TPwdItem::LoadFromStream(TCryptStream& stream) {
  const TPwdBase* base = GetBase();
  const uint16_t major = base != nullptr ? base->VersionMajor() : kPwdBaseVersionMajor;
  if (major >= 197) {
    // GUID, icon and the inherits byte in one read.
    uint8_t head[16 + 4 + 1];
    stream.ReadData(head, static_cast<int32_t>(sizeof(head)), false);
    std::memcpy(guid_.bytes.data(), head, 16);
    std::memcpy(&icon_, head + 16, 4);
    const bool inherits = head[20] != 0;
    // This must come before the load below: with false it gives the item its own permission list,
    // and permissions_ would be null without it.
    SetInheritPermissions(inherits);
    if (!inherits) {
      permissions_->LoadFromStream(stream);
    }
    return;
  }
  // Older layouts gained their parts step by step: 151 to 195 store just the GUID, 196 adds the
  // icon. Before 151 a new GUID is made at each load.
  if (major >= 151) {
    stream.ReadData(guid_.bytes.data(), static_cast<int32_t>(guid_.bytes.size()), false);
  } else {
    NewGuid();
  }
  if (major >= 196) {
    icon_ = static_cast<int32_t>(stream.ReadValue<uint32_t>(false));
  } else {
    // Without a stored icon, folders get 0 and records get 1.
    icon_ = IsFolder() ? 0 : 1;
  }
  if (major >= 197) {
    const bool inherits = stream.ReadValue<uint8_t>(false) != 0;
    SetInheritPermissions(inherits);
    if (!inherits) {
      permissions_->LoadFromStream(stream);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Deletion

void TPwdItem::DetachFromBase(TPwdBase&) {}

void TPwdItem::Destroy() {
  if (owner_ == nullptr) {
    // Free copies belong to whoever made them and are released by their owner pointer.
    throw std::logic_error("TPwdItem::Destroy of an item without owner list");
  }
  // A folder deletes its children here, while it is still in the tree and its database can be
  // reached.
  BeforeDestroy();
  TPwdBase* base = GetBase();
  if (state_ != isFreeing) {
    CheckRight("D");
    if (base != nullptr && base->UpdateCount() == 0) {
      LogChange(kActionDelete);
      // The undo copy is taken while the item still has its owner and content, under the
      // transaction that LogChange started.
      base->UndoList().AddUndo(kActionDelete, *this, transactionGuid_);
    }
  }
  // The pointer was fetched earlier because GetBase goes through owner_, which is cleared below.
  if (base != nullptr) {
    base->SetModified(true);
    DetachFromBase(*base);
  }
  owner_->Release(this);
  // With the owner cleared, the destructor does not call Release a second time.
  owner_ = nullptr;
  delete this;
}

}  // namespace pelorin
