#include "database/changes/undo_list.h"

#include "database/attachments/record_attachments.h"
#include "database/changes/change_log.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_item.h"
#include "database/items/pwd_password.h"
#include "platform/text_time/text.h"

namespace pelorin {

TPwdUndoList::TPwdUndoList(TPwdBase* base) : TPwdItemsList(base, nullptr, false) {}

TPwdItem* TPwdUndoList::AddUndo(uint8_t action, TPwdItem& item, const TGuid& transactionGuid) {
  TPwdUpdateScope update(Base());
  // The database root is copied as a plain folder.
  TPwdItem* copy = Adopt(TPwdItem::Create(item.ItemType(), this));
  try {
    copy->Assign(item);
  } catch (...) {
    delete copy;
    throw;
  }
  copy->undoAction_ = action;
  copy->parentGuid_ = item.GetParent() != nullptr ? item.GetParent()->Guid() : TGuid{};
  copy->transactionGuid_ = transactionGuid;
  copy->guid_ = item.Guid();
  copy->state_ = isBrowse;
  if (action == kActionDelete && item.Owner() != nullptr) {
    deletedAt_[copy] = item.Owner()->IndexOf(&item);
  }
  return copy;
}

bool TPwdUndoList::CanUndo() const {
  return !Empty() && !GetItem(Count() - 1)->TransactionGuid().IsNull();
}

namespace {

bool IsInside(const TPwdItem* item, const TPwdItem* ancestor) {
  for (const TPwdItem* i = item; i != nullptr; i = i->GetParent()) {
    if (i == ancestor) return true;
  }
  return false;
}

// The copy of a record whose former attachments a save dropped from the file: restoring it
// leaves the record's attachments as they are.
bool KeepsAttachments(TPwdItem& copy) {
  if (copy.ItemType() != kItemTypeRecord) return false;
  const TPwdFilesList* files = static_cast<TPwdPassword&>(copy).Files();
  return files != nullptr && files->AnyContentLost();
}

// A record as lists show it: the text of its first field (a password never in clear; the undo
// runs with every right).
std::string Caption(TPwdItem& item) {
  TPwdFieldsList* fields = static_cast<TPwdPassword&>(item).GetFields();
  if (fields == nullptr || fields->Fields().empty()) return {};
  const TPwdField& first = *fields->Fields().front();
  return first.Kind() == kKindPassword ? std::string("******") : first.GetDisplayText();
}

std::string KeptAttachmentsText(const std::vector<std::string>& records) {
  std::string names;
  for (const std::string& name : records) {
    if (!names.empty()) names += ", ";
    names += "\"" + name + "\"";
  }
  return FormatText(kUndoKeptAttachments, {names});
}

// Edit, Assign, Post of a tree item from an undo copy (the update counter is raised).
void Restore(TPwdItem& target, TPwdItem& copy) {
  target.Edit();
  try {
    target.Assign(copy);
  } catch (...) {
    target.Post();
    target.SetTransactionGuid(TGuid{});
    throw;
  }
  target.Post();
  // Post under the update counter keeps the transaction; a later edit or deletion of the
  // restored item must start its own.
  target.SetTransactionGuid(TGuid{});
}

}  // namespace

TPwdItem* TPwdUndoList::Undo() {
  // An entry without transaction is the copy of an edit not yet posted; undoing past it would
  // revert the transaction before it while the edit goes on.
  if (!CanUndo()) return nullptr;
  TPwdBase* base = Base();
  TPwdItem* select = nullptr;
  keptAttachments_.clear();
  const TGuid transaction = GetItem(Count() - 1)->TransactionGuid();
  {
    TPwdUpdateScope update(base);
    auto take = [&select](TPwdItem* item) {
      if (item == nullptr) return;
      if (select == nullptr || (!select->IsFolder() && item->IsFolder())) select = item;
    };
    while (!Empty()) {
      TPwdItem* entry = GetItem(Count() - 1);
      if (entry->TransactionGuid() != transaction) break;
      TPwdItem* found = base != nullptr ? base->FindByGuid(entry->Guid(), true) : nullptr;
      switch (entry->UndoAction()) {
        case kActionDelete: {
          TPwdItem* parent =
              base != nullptr ? base->FindByGuid(entry->ParentGuid(), true) : nullptr;
          // Re-created only in a folder, and only while nothing else carries its GUID.
          if (parent != nullptr && parent->IsFolder() && found == nullptr) {
            TPwdItem* item = static_cast<TPwdFolder*>(parent)->GetItems()->AddNew(entry->ItemType(),
                                                                                  true, nullptr);
            item->SetGuid(entry->Guid());
            if (const auto at = deletedAt_.find(entry); at != deletedAt_.end()) {
              TPwdItemsList& list = *item->Owner();
              list.MoveItem(list.Count() - 1, at->second);
            }
            Restore(*item, *entry);
            if (KeepsAttachments(*entry)) keptAttachments_.push_back(Caption(*item));
            take(item);
          }
          break;
        }
        case kActionUpdate:
          if (found != nullptr && found->ItemType() == entry->ItemType()) {
            Restore(*found, *entry);
            if (KeepsAttachments(*entry)) keptAttachments_.push_back(Caption(*found));
            take(found);
          }
          break;
        case kActionInsert:
          if (found != nullptr && found != base && found->Owner() != nullptr) {
            TPwdFolder* parent = found->GetParent();
            // The selection never points to an item freed here.
            if (select != nullptr && IsInside(select, found)) select = nullptr;
            found->Destroy();
            take(parent);
          }
          break;
        default:
          break;
      }
      Delete(Count() - 1);
    }
    if (base != nullptr) base->ChangesLog().RemoveLastTransaction(transaction);
  }
  if (base != nullptr) base->SetModified(true);
  if (!keptAttachments_.empty()) {
    CallMsgBox(KeptAttachmentsText(keptAttachments_), MB_ICONWARNING);
  }
  return select;
}

void TPwdUndoList::Delete(int32_t index) {
  TPwdUpdateScope update(Base());
  deletedAt_.erase(GetItem(index));
  TPwdItemsList::Delete(index);
}

void TPwdUndoList::Clear() {
  TPwdUpdateScope update(Base());
  deletedAt_.clear();
  TPwdItemsList::Clear();
}

void TPwdUndoList::DeleteLast() {
  if (!Empty()) Delete(Count() - 1);
}

}  // namespace pelorin
