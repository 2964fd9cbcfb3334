/*
 * Cuts, copies and pastes records and folders within a database or between two of them.
 * CollectItemClipboard stores only GUIDs and the source database's GUID in one shared clipboard,
 * so no pointer has to survive a reload. PasteItems finds the databases again, locks and reloads
 * them, lets PasteInto move or copy the items, saves, and then has SelectPasted show the result.
 * Locks are held only while data is read, changed and saved; messages and view updates come after
 * their release.
 */
#include "shell/commands/item_clipboard/item_clipboard.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "crypto/exception.h"
#include "database/attachments/icon_list.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/shell_services.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

constexpr const char kParentIntoChild[] = "Cannot paste parent folder into the child folder.";

struct GuidHash {
  size_t operator()(const TGuid& guid) const noexcept {
    // Each byte is mixed in by multiplying the hash so far by 131: bytes 1 and 2 give 1, then 1 *
    // 131 + 2 = 133. Overflow simply wraps, since size_t is unsigned.
    size_t hash = 0;
    for (const uint8_t byte : guid.bytes) {
      hash = hash * 131 + byte;
    }
    return hash;
  }
};

TPwdBase* ListedDatabase(const TGuid& guid) {
  for (const auto& db : DatabaseList()) {
    if (db->Guid() == guid) {
      return db.get();
    }
  }
  return nullptr;
}

// Clears the cut mark of the one folder the item clipboard holds, when its node is shown.
void ClearCutMark(TMainForm& mf) {
  const TItemClipboard& clipboard = ItemClipboard();
  TPwdBase* db = CurrentDatabase(mf);
  // Only a lone folder can carry a cut mark; a lone record gets this far too, but fails the cast
  // below and nothing happens.
  if (clipboard.Guids.size() != 1 || db == nullptr || !db->IsOpen()) {
    return;
  }
  auto* folder = dynamic_cast<TPwdFolder*>(db->FindByGuid(clipboard.Guids.front(), true));
  if (folder != nullptr) {
    if (gui::TreeNode* node = FindTreeNode(*mf.Ui().Tree, folder)) {
      node->SetCut(false);
    }
  }
}

// Climbs from the folder to the root, counting the folder itself. For item A and folder A/B/C it
// compares C, B and then A, and returns true.
bool IsSameOrAncestor(const TPwdItem& item, TPwdFolder* folder) {
  for (; folder != nullptr; folder = folder->GetParent()) {
    if (folder == &item) {
      return true;
    }
  }
  return false;
}

// A database's lock for a scope; shared databases only (others are not locked).
struct SharedLock {
  TreeWorkspace& workspace;
  TPwdBase* database = nullptr;
  ~SharedLock() {
    // The pointer is set only after a lock was really obtained, so a refused or unneeded lock is
    // never released here.
    if (database != nullptr) {
      workspace.UnlockDatabase(*database);
    }
  }
  // True means the caller may go on, not that a lock is held: a database without concurrent
  // writing returns true at once.
  bool Take(TPwdBase& db) {
    if (!db.ConcurrentWrite()) {
      return true;
    }
    if (!workspace.LockDatabase(db, gui::kLockWaitSeconds, false)) {
      return false;
    }
    database = &db;
    return true;
  }
};

// Filled by reference while the paste runs, so that the items finished before an exception can
// still be selected.
struct PasteResult {
  std::vector<TGuid> new_guids;
  bool folders = false;
};

// The items of a database by GUID, built once per paste so that finding each clipboard item
// does not search the whole tree again.
class ItemIndex {
 public:
  // The root itself is not indexed, only what lies below it.
  explicit ItemIndex(TPwdFolder& root) { Add(root); }
  TPwdItem* Find(const TGuid& guid) const {
    const auto found = items_.find(guid);
    return found != items_.end() ? found->second : nullptr;
  }
  // Forgets an item and everything below it (a move frees them).
  void Remove(TPwdItem& item) {
    items_.erase(item.Guid());
    if (auto* folder = dynamic_cast<TPwdFolder*>(&item)) {
      for (TPwdItem* child : folder->GetItems()->Items()) {
        Remove(*child);
      }
    }
  }

 private:
  void Add(TPwdFolder& folder) {
    for (TPwdItem* child : folder.GetItems()->Items()) {
      items_.emplace(child->Guid(), child);
      if (auto* sub = dynamic_cast<TPwdFolder*>(child)) {
        Add(*sub);
      }
    }
  }
  std::unordered_map<TGuid, TPwdItem*, GuidHash> items_;
};

void PasteInto(TPwdBase& source, TPwdBase& target, TPwdFolder& destination, PasteResult& result) {
  const TItemClipboard& clipboard = ItemClipboard();
  result.new_guids.reserve(clipboard.Guids.size());
  ItemIndex index(source);
  for (const TGuid& guid : clipboard.Guids) {
    TPwdItem* item = index.Find(guid);
    if (item == nullptr) {
      // An item deleted since it was cut or copied is skipped, and the rest are still pasted.
      continue;
    }
    if (item->IsFolder()) {
      result.folders = true;
      // Moving or copying a folder into itself or its own subtree is refused before this item is
      // touched. Items handled earlier in the loop stay pasted.
      if (&source == &target && IsSameOrAncestor(*item, &destination)) {
        throw Exception(kParentIntoChild);
      }
    }
    // Cutting and pasting within the same folder moves nothing, but the item still counts as
    // pasted and gets selected. A copy into its own folder does make a second item.
    if (clipboard.Cut && item->GetParent() == &destination) {
      result.new_guids.push_back(item->Guid());
    } else if (clipboard.Cut) {
      // This must come before MoveTo, because Remove walks the item's children and the move frees
      // them.
      index.Remove(*item);
      result.new_guids.push_back(item->MoveTo(destination)->Guid());
    } else {
      result.new_guids.push_back(item->CopyTo(destination)->Guid());
    }
  }
}

void SelectPasted(TMainForm& mf, TPwdBase& target, const PasteResult& result,
                  int32_t icons_before) {
  // Pasted folders change the tree, so it is rebuilt and the first pasted item's node selected;
  // with records alone, the matching list rows are selected instead.
  if (result.folders) {
    RebuildTreeAndList(*mf.Ui().Tree, mf.Ui().RecordList, {.keep_list_selection = true});
    TPwdItem* first =
        result.new_guids.empty() ? nullptr : target.FindByGuid(result.new_guids.front(), true);
    gui::TreeNode* node = first != nullptr ? FindTreeNode(*mf.Ui().Tree, first) : nullptr;
    if (node != nullptr) {
      mf.Ui().Tree->Select(node);
      if (Handlers().TreeSelectionChange) {
        Handlers().TreeSelectionChange(mf);
      } else {
        ShowFolderContents(mf, false);
      }
    }
    mf.Ui().Tree->SetFocus();
    return;
  }
  // A changed icon count means the paste brought icons along, which takes a full rebuild;
  // otherwise refilling the list is enough.
  if (target.Icons().GetCount() != icons_before) {
    RebuildTreeAndList(*mf.Ui().Tree, mf.Ui().RecordList, {.keep_list_selection = true});
  } else {
    ShowFolderContents(mf, false);
  }
  const std::unordered_set<TGuid, GuidHash> pasted(result.new_guids.begin(),
                                                   result.new_guids.end());
  gui::ListView& list = *mf.Ui().RecordList;
  TPwdItemsList& records = target.Records();
  std::vector<int> rows;
  // List rows and record indexes run in parallel, and the loop stops at the shorter of the two.
  // Pasted records at indexes 1 and 3 give rows 1 and 3, with row 1 current.
  for (int row = 0; row < records.Count() && row < list.RowCount(); ++row) {
    if (pasted.count(records.GetItem(row)->Guid()) != 0) {
      rows.push_back(row);
    }
  }
  list.SelectRows(rows);
  if (!rows.empty()) {
    list.SetCurrentRow(rows.front());
    list.EnsureVisible(rows.front());
  }
  list.SetFocus();
}

}  // namespace

TItemClipboard& ItemClipboard() {
  static TItemClipboard clipboard;
  return clipboard;
}

void CollectItemClipboard(TMainForm& mf, ClipboardMode mode) {
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr) {
    return;
  }
  // The old mark has to go first, while the clipboard still holds the GUID that leads to its node.
  ClearCutMark(mf);
  TItemClipboard& clipboard = ItemClipboard();
  clipboard.Cut = mode == ClipboardMode::kCut;
  clipboard.Clear();
  clipboard.Database = db->Guid();
  if (mf.Ui().RecordList->Focused()) {
    for (TPwdPassword* record : SelectedRecords(mf)) {
      clipboard.Guids.push_back(record->Guid());
    }
    mf.Ui().RecordList->Invalidate();
    return;
  }
  TPwdFolder* folder = SelectedTreeFolder(mf);
  // The database's own node is a folder too, but it cannot be cut or copied.
  if (mf.Ui().Tree->Focused() && folder != nullptr && folder != db) {
    clipboard.Guids.push_back(folder->Guid());
    if (clipboard.Cut) {
      if (gui::TreeNode* node = FindTreeNode(*mf.Ui().Tree, folder)) {
        node->SetCut(true);
      }
    }
  }
}

void PasteItems(TMainForm& mf, TreeWorkspace& workspace) {
  TItemClipboard& clipboard = ItemClipboard();
  if (clipboard.Guids.empty()) {
    return;
  }
  TPwdBase* source = ListedDatabase(clipboard.Database);
  // A source that is closed or no longer listed makes the clipboard useless, so it is emptied; an
  // unusable target below leaves it intact for another try.
  if (source == nullptr || !source->IsOpen()) {
    clipboard.Clear();
    return;
  }
  TPwdBase* target = CurrentDatabase(mf);
  if (target == nullptr || !target->IsOpen()) {
    return;
  }
  PasteResult result;
  int32_t icons_before = 0;
  std::exception_ptr failure;
  bool pasted = false;
  try {
    // Declared first, released last: the target's lock goes first.
    SharedLock source_lock{workspace};
    if (!source_lock.Take(*source)) {
      return;
    }
    if (source->ConcurrentWrite()) {
      workspace.ReloadIfChangedByOthers(*source);
    }
    SharedLock target_lock{workspace};
    // Within one database the source's lock and reload already cover the target, so neither is
    // repeated.
    if (target != source) {
      // A refused lock ends the paste; the source's lock is released on the way out.
      if (!target_lock.Take(*target)) {
        return;
      }
      workspace.ReloadIfChangedByOthers(*target);
    }
    // The destination is read only after the reloads, since a reload can free the folder a node
    // pointed to before.
    const intptr_t data = GetSelectedTreeItem(*mf.Ui().Tree, false);
    auto* destination = data == 0 || IsMarker(data)
                            ? nullptr
                            : dynamic_cast<TPwdFolder*>(reinterpret_cast<TPwdItem*>(data));
    if (destination == nullptr || destination->GetBase() != target) {
      return;
    }
    mf.Ui().RecordList->ClearSelection();
    icons_before = target->Icons().GetCount();
    // From here on the clipboard is emptied and the views are refreshed, even when the paste or a
    // save fails.
    pasted = true;
    try {
      PasteInto(*source, *target, *destination, result);
    } catch (const std::exception&) {
      // What was moved or copied before the failure stays and is saved.
      failure = std::current_exception();
    }
    // The target is saved first: if that throws, the source's save is skipped and its file still
    // holds the items that were cut.
    workspace.SaveIfModified(*target);
    if (source != target) {
      workspace.SaveIfModified(*source);
    }
  } catch (const std::exception&) {
    // A failed save replaces an earlier paste failure, so a single error is shown, after both
    // locks are released.
    failure = std::current_exception();
  }
  if (failure) {
    ShowError("", failure);
  }
  if (!pasted) {
    return;
  }
  // This happens after a copy as well as a cut, so each paste needs a fresh copy or cut.
  clipboard.Clear();
  SelectPasted(mf, *target, result, icons_before);
}

}  // namespace pelorin::shell
