#pragma once

#include <cstdint>

#include "database/pwd_items_list.h"

namespace pelorin {

class TPwdItem;

// The database's undo entries: copies of items as they were before the session's changes, each
// with its action (0 inserted, 1 updated, 2 deleted), its parent's GUID and the change
// transaction. Freeing copies runs with the database's update counter raised, so it checks no
// rights and logs nothing.
//
// This form keeps the entries that the edit operations add; reverting them (Undo) comes with
// the change log and undo.
class TPwdUndoList : public TPwdItemsList {
 public:
  explicit TPwdUndoList(TPwdBase* base);

  bool IsUndoList() const override { return true; }

  // A copy of the item (the database root is copied as a plain folder) with its content, but
  // without children and own permissions.
  TPwdItem* AddUndo(uint8_t action, TPwdItem& item, const TGuid& transactionGuid);

  void Delete(int32_t index) override;
  void Clear() override;
  // Drops the last entry, when there is one.
  void DeleteLast();
};

}  // namespace pelorin
