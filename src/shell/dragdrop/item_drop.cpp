#include "shell/dragdrop/item_drop.h"

#include <exception>
#include <optional>
#include <vector>

#include "crypto/exception.h"
#include "database/attachments/icon_list.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "gui/controls/list_view.h"
#include "gui/controls/redraw_lock.h"
#include "gui/controls/tree_view.h"
#include "gui/services/auto_refresh.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/save_database.h"
#include "shell/databases/tree_workspace.h"
#include "shell/databases/view_refresh.h"
#include "shell/dragdrop/drag_state.h"
#include "shell/dragdrop/drop_locks.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

constexpr const char* kFolderDeleted = "Folder was deleted by other user.";

// Resumes the automatic refresh that the drag's start held off, on every way out of a drop.
class AutoRefreshResume {
 public:
  AutoRefreshResume() = default;
  ~AutoRefreshResume() { UnlockAutoRefresh(); }
  AutoRefreshResume(const AutoRefreshResume&) = delete;
  AutoRefreshResume& operator=(const AutoRefreshResume&) = delete;
};

// What a drop acts on, remembered by GUID, so that it can be found again after a re-read.
struct DropTarget {
  TPwdBase* database = nullptr;
  TPwdFolder* folder = nullptr;
  TGuid guid{};
};

// The target of the accepted node; its highlight is taken away.
DropTarget TakeDropTarget(TMainForm& mf) {
  DragDropState& state = DragState();
  mf.Ui().Tree->SetDropTarget(nullptr);
  auto* folder = dynamic_cast<TPwdFolder*>(NodeItem(state.DropNode));
  state.DropNode = nullptr;
  if (folder == nullptr) return {};
  return {folder->GetBase(), folder, folder->Guid()};
}

// After a re-read of either database: the tree's selected item must still be the source and
// the target must still be in its database; the target object is looked up again.
void FindAgainAfterReload(TMainForm& mf, const TGuid& source_guid, DropTarget& target) {
  TPwdItem* selected = NodeItem(mf.Ui().Tree->Selected());
  auto* folder = dynamic_cast<TPwdFolder*>(target.database->FindByGuid(target.guid, true));
  if (selected == nullptr || selected->Guid() != source_guid || folder == nullptr) {
    throw Exception(kFolderDeleted);
  }
  target.folder = folder;
}

// Both databases of the drop read again when another program saved them; true when either was.
// A rescan reads again every database that another program saved: the target's may read the
// source too, and the source's then finds nothing new. The save counters they were read with
// tell either way.
bool Reloaded(TreeWorkspace& workspace, TPwdBase& target, TPwdBase* source) {
  if (source == &target) source = nullptr;
  const uint32_t target_counter = target.SaveCounter();
  const uint32_t source_counter = source != nullptr ? source->SaveCounter() : 0;
  bool reloaded = workspace.ReloadIfChangedByOthers(target);
  if (source != nullptr) {
    reloaded = workspace.ReloadIfChangedByOthers(*source) || reloaded;
    reloaded = reloaded || source->SaveCounter() != source_counter;
  }
  return reloaded || target.SaveCounter() != target_counter;
}

// The saves after a drop: the source after a move, the target when it is another database that
// is shared (any other database is saved later, as every change).
void SaveAfterDrop(TreeWorkspace& workspace, TPwdBase& target, TPwdBase& source, bool move) {
  if (move) workspace.SaveIfModified(source);
  if (&target == &source) {
    workspace.SaveIfModified(target);
  } else if (target.ConcurrentWrite() && target.Modified()) {
    SaveDatabase(target, BackupChoice::kWithBackup);
  }
}

}  // namespace

void RecordsDrop(TMainForm& mf) {
  DragDropState& state = DragState();
  if (!state.RecordDragging) return;
  state.RecordDragging = false;
  AutoRefreshResume resume;
  if (state.DropNode == nullptr) return;
  const bool copy = CopyKeyDown();
  DropTarget target = TakeDropTarget(mf);
  auto* source_folder = dynamic_cast<TPwdFolder*>(NodeItem(mf.Ui().Tree->Selected()));
  TPwdBase* source = mf.Workspace().CurrentDatabase;
  if (target.folder == nullptr || source_folder == nullptr || source == nullptr) return;
  const TGuid source_guid = source_folder->Guid();
  const int32_t icon_count = target.database->Icons().GetCount();

  TreeWorkspace& workspace = DropWorkspace();
  std::exception_ptr error;
  TPwdItem* failed = nullptr;
  {
    DropLocks locks(workspace, *target.database, source);
    if (!locks.Held()) return;
    if (Reloaded(workspace, *target.database, source)) {
      FindAgainAfterReload(mf, source_guid, target);
    }
    gui::ListView& list = *mf.Ui().RecordList;
    std::vector<TPwdItem*> records;
    for (int row : list.SelectedRows()) {
      if (row < source->Records().Count()) records.push_back(source->Records().GetItem(row));
    }
    if (!copy) list.ClearSelection();
    for (TPwdItem* record : records) {
      try {
        if (copy) {
          record->CopyTo(*target.folder);
        } else {
          record->MoveTo(*target.folder);
        }
      } catch (...) {
        error = std::current_exception();
        failed = record;
        break;
      }
    }
    SaveAfterDrop(workspace, *target.database, *source, !copy);
  }
  if (target.database->Icons().GetCount() != icon_count) {
    RefreshTree(mf, true, false);
  } else if (!copy) {
    RefreshRecordList(mf);
  }
  if (error) {
    const int32_t row = failed == nullptr ? -1 : source->Records().IndexOf(failed);
    if (row >= 0) {
      mf.Ui().RecordList->ClearSelection();
      mf.Ui().RecordList->SetSelected(row, true);
      mf.Ui().RecordList->SetCurrentRow(row);
      mf.Ui().RecordList->EnsureVisible(row);
    }
    std::rethrow_exception(error);
  }
}

void FolderDrop(TMainForm& mf) {
  DragDropState& state = DragState();
  if (!state.FolderDragging) return;
  state.FolderDragging = false;
  AutoRefreshResume resume;
  if (state.DropNode == nullptr) return;
  const bool copy = CopyKeyDown();
  gui::TreeView& tree = *mf.Ui().Tree;
  gui::TreeNode* dragged = tree.Selected();
  const bool onto_database = state.DropNode->Parent() == nullptr;
  DropTarget target = TakeDropTarget(mf);
  TPwdItem* source_item = NodeItem(dragged);
  if (target.folder == nullptr || source_item == nullptr) return;
  // A database dropped on another database node does nothing.
  if (dragged->Parent() == nullptr && onto_database) return;
  const TGuid source_guid = source_item->Guid();
  TPwdBase* source = source_item->GetBase();

  TreeWorkspace& workspace = DropWorkspace();
  DropLocks locks(workspace, *target.database, source);
  if (!locks.Held()) return;
  if (Reloaded(workspace, *target.database, source)) {
    FindAgainAfterReload(mf, source_guid, target);
    dragged = tree.Selected();
    source_item = NodeItem(dragged);
  } else {
    // The rescan may have rebuilt the tree for another database (one that came, went or was
    // saved elsewhere): the items stay, their nodes are new.
    dragged = FindTreeNode(tree, source_item);
    if (dragged == nullptr) throw Exception(kFolderDeleted);
  }
  gui::RedrawLock redraw(tree, true);
  std::optional<TGuid> moved;
  if (copy) {
    source_item->CopyTo(*target.folder);
  } else {
    // The list leaves the folder that goes away: the source's database is shown meanwhile.
    tree.Select(FindTreeNode(tree, source));
    ShowFolderContents(mf, false);
    moved = source_item->MoveTo(*target.folder)->Guid();
    // Its nodes stand for items that are gone now.
    tree.DeleteNode(dragged);
  }
  SaveAfterDrop(workspace, *target.database, *source, !copy);
  RefreshTree(mf, true, false);
  if (moved) {
    if (TPwdItem* item = target.database->FindByGuid(*moved, true)) {
      if (gui::TreeNode* node = FindTreeNode(tree, item)) {
        tree.Select(node);
        ShowFolderContents(mf, false);
      }
    }
  }
}

}  // namespace pelorin::shell
