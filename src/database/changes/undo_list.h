#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/items/pwd_items_list.h"

namespace pelorin {

class TPwdItem;

// The warning of an undo that left records' attachments as they are; %s: the records' names,
// each in quotes.
inline constexpr const char* kUndoKeptAttachments =
    "The former attachments of %s could not be restored: the database was saved since they "
    "were changed, and their contents are no longer in its file. The current attachments are "
    "kept.";

// The database's undo entries: copies of items as they were before the session's changes, each
// with its action (0 inserted, 1 updated, 2 deleted), its parent's GUID and the change
// transaction. Freeing copies runs with the database's update counter raised, so it checks no
// rights and logs nothing.
class TPwdUndoList : public TPwdItemsList {
 public:
  explicit TPwdUndoList(TPwdBase* base);

  bool IsUndoList() const override { return true; }

  // A copy of the item (the database root is copied as a plain folder) with its content, but
  // without children and own permissions.
  TPwdItem* AddUndo(uint8_t action, TPwdItem& item, const TGuid& transactionGuid);

  // There is a last transaction to undo: the list is not empty and its last entry belongs to a
  // finished edit (an edit still open has an entry without transaction).
  bool CanUndo() const;
  // Reverts the last transaction, entries from the last one back, under the update counter (no
  // rights checks, nothing logged): a deleted item is re-created with its GUID in the folder
  // with its parent's GUID, at its former position, an updated one takes its former content back,
  // an inserted one is freed. Lost targets are skipped; every entry of the transaction leaves the
  // list, and the trailing run of its change records leaves the change log. Returns the item to
  // select (a folder wins over a record; never an item freed here), or none. Does nothing while an
  // edit is open (CanUndo false).
  TPwdItem* Undo();
  // The records (named by their first field's text) whose attachments the last Undo left as
  // they are: the contents of the former ones were dropped from the database file by a save
  // since the change. Undo warns about them (kUndoKeptAttachments, through CallMsgBox).
  const std::vector<std::string>& KeptAttachments() const { return keptAttachments_; }

  void Delete(int32_t index) override;
  void Clear() override;
  // Drops the last entry, when there is one.
  void DeleteLast();

 private:
  // For the copies of deleted items: the item's position in its folder when it was deleted,
  // so that Undo puts it back there.
  std::unordered_map<const TPwdItem*, int32_t> deletedAt_;
  std::vector<std::string> keptAttachments_;
};

}  // namespace pelorin
