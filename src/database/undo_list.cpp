/*
 * Keeps copies of items as they were before a change, each stamped with the action, the parent's
 * GUID and the transaction, and raises the base's update counter around every change of the list.
 */
#include "database/undo_list.h"

#include "database/pwd_base.h"
#include "database/pwd_folder.h"
#include "database/pwd_item.h"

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
  // Set after Assign, so that nothing it copies can replace these values.
  copy->guid_ = item.Guid();
  copy->state_ = isBrowse;
  return copy;
}

void TPwdUndoList::Delete(int32_t index) {
  TPwdUpdateScope update(Base());
  TPwdItemsList::Delete(index);
}

void TPwdUndoList::Clear() {
  TPwdUpdateScope update(Base());
  TPwdItemsList::Clear();
}

void TPwdUndoList::DeleteLast() {
  // An empty list would otherwise be asked for index -1.
  if (!Empty()) Delete(Count() - 1);
}

}  // namespace pelorin
