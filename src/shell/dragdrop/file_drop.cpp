/*
 * Takes files dragged from other programs and passes them to the record editing. While the drag
 * moves, TargetAt works out what lies under the pointer and ShowTarget highlights it. The drop
 * stores the paths and the target's GUIDs in the shared DragState and posts a message, so the
 * editing starts from the message handler and not inside the drop call. That handler takes the
 * stored drop, looks the items up again and opens the record for editing.
 */
#include "shell/dragdrop/file_drop.h"

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/application/messages.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/forms/form.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/edit_record.h"
#include "shell/dragdrop/drag_state.h"
#include "shell/dragdrop/tree_drag.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

// What a file drop at a point would go to; folder nullptr when nothing takes it there.
struct FileTarget {
  TPwdFolder* folder = nullptr;
  TPwdPassword* record = nullptr;
  gui::TreeNode* node = nullptr;  // over the tree
  int row = -1;                   // over a list row
  bool over_list = false;
};

bool FolderTakesFiles(TPwdItem* item) {
  auto* folder = dynamic_cast<TPwdFolder*>(item);
  // The cast comes first, as NodeItem's result may be no folder; the open check precedes the
  // question about rights.
  return folder != nullptr && folder->GetBase()->IsOpen() && folder->HasRight("IL", true);
}

FileTarget TargetAt(TMainForm& mf, gui::Point screen_point) {
  FileTarget target;
  PointTarget at;
  if (ItemAtPoint(mf, screen_point, *mf.Ui().Tree, at)) {
    target.node = at.node;
    TPwdItem* item = NodeItem(at.node);
    // The node is kept even when its item refuses the files; a null folder is what marks the
    // refusal.
    if (FolderTakesFiles(item)) target.folder = static_cast<TPwdFolder*>(item);
    return target;
  }
  if (!ItemAtPoint(mf, screen_point, *mf.Ui().RecordList, at)) return target;
  target.over_list = true;
  // No row under the point means the list's empty part, so the files go to the folder selected in
  // the tree.
  if (at.row < 0) {
    TPwdItem* item = NodeItem(mf.Ui().Tree->Selected());
    if (FolderTakesFiles(item)) target.folder = static_cast<TPwdFolder*>(item);
    return target;
  }
  TPwdBase* db = mf.Workspace().CurrentDatabase;
  // The list may still show rows that the database no longer has, so the row is checked before
  // GetItem.
  if (db == nullptr || !db->IsOpen() || at.row >= db->Records().Count()) return target;
  auto* record = dynamic_cast<TPwdPassword*>(db->Records().GetItem(at.row));
  if (record != nullptr && record->HasRight("UL", true)) {
    // Record, folder and row are set together, so a refused row leaves the folder null and does
    // not fall back to the selected folder.
    target.record = record;
    target.folder = record->GetParent();
    target.row = at.row;
  }
  return target;
}

// The highlights follow the target: the list's row only while a row takes the files, the
// tree's node only while a node does.
void ShowTarget(TMainForm& mf, const FileTarget& target) {
  DragDropState& state = DragState();
  const bool row_shown = target.folder != nullptr && target.row >= 0;
  // DropRow and the list's highlight get the same value, as do DropNode and the tree's; -1 and
  // nullptr take a highlight away.
  state.DropRow = row_shown ? target.row : -1;
  mf.Ui().RecordList->SetDropTargetRow(state.DropRow);
  const bool node_shown = target.folder != nullptr && target.node != nullptr && !target.over_list;
  state.DropNode = node_shown ? target.node : nullptr;
  mf.Ui().Tree->SetDropTarget(state.DropNode);
}

}  // namespace

void FilesDragEnter(TMainForm& mf) {
  DragState().DropRow = -1;
  mf.Ui().RecordList->SetDropTargetRow(-1);
}

void FilesDragLeave(TMainForm& mf) { ShowTarget(mf, {}); }

bool FilesDragOver(TMainForm& mf, gui::Point screen_point) {
  const FileTarget target = TargetAt(mf, screen_point);
  ShowTarget(mf, target);
  return target.folder != nullptr;
}

void FilesDrop(TMainForm& mf, const std::vector<std::string>& paths, gui::Point screen_point) {
  ShowTarget(mf, {});
  // The target is worked out anew from the drop point, not taken from the last drag-over, whose
  // highlights were just cleared.
  const FileTarget target = TargetAt(mf, screen_point);
  if (target.folder == nullptr || paths.empty()) return;
  if (target.node != nullptr) mf.Ui().Tree->Select(target.node);
  DragDropState& state = DragState();
  state.DroppedFiles = paths;
  // The GUIDs stored here are what the handler relies on; it does not read the two pointers sent
  // with the message.
  state.DroppedOn = {target.folder->GetBase(), target.folder->Guid(), std::nullopt};
  if (target.record != nullptr) state.DroppedOn.record = target.record->Guid();
  mf.Ui().Form->PostMessage(kFilesDroppedMessage, reinterpret_cast<intptr_t>(target.record),
                            reinterpret_cast<intptr_t>(target.folder));
}

bool FilesDroppedMessage(TMainForm& mf, gui::Message& message) {
  if (message.msg != kFilesDroppedMessage) return false;
  DragDropState& state = DragState();
  // The stored drop is taken out and cleared before any check, so no way out of this function
  // leaves old files behind for a later message.
  const std::vector<std::string> files = std::move(state.DroppedFiles);
  const FileDropTarget on = state.DroppedOn;
  state.DroppedFiles.clear();
  state.DroppedOn = {};
  // The items are found again: the database may have been re-read since the drop.
  TPwdBase* db = on.database;
  if (db == nullptr || !db->IsOpen() || files.empty()) return true;
  auto* folder = dynamic_cast<TPwdFolder*>(db->FindByGuid(on.folder, true));
  if (folder == nullptr) return true;
  TPwdPassword* record = nullptr;
  if (on.record) {
    record = dynamic_cast<TPwdPassword*>(folder->FindByGuid(*on.record, false));
    // A record that has gone from the folder ends the drop here; going on with nullptr would
    // create a new record instead.
    if (record == nullptr) return true;
  }
  (void)EditRecord(record != nullptr ? EditMode::kEdit : EditMode::kCreate, {}, folder, &files,
                   DialogChoice::kShowDialog, record, mf.Ui().RecordList, mf.Ui().Tree);
  return true;
}

}  // namespace pelorin::shell
