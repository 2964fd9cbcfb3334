#include "shell/commands/delete_tree_item.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/shell_services.h"
#include "platform/system/guid.h"
#include "platform/system/system_error.h"
#include "platform/text_time/text.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

constexpr uint32_t kAskFlags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;  // 0x124

bool Confirmed(const std::string& question) { return MsgBox(question, kAskFlags) == IDYES; }

// The database may be deleted by this session: it is open and the session holds "A" on it, or
// its load failed (then nobody can log on to it and deleting it is the way out).
void CheckMayDeleteDatabase(const TPwdBase& database) {
  if (database.LoadFailed()) {
    return;
  }
  if (!database.IsOpen() || !database.HasRight("A", true)) {
    RaiseAccessDenied();
  }
}

// The folder the selected node stands for now, when it is still the one with this GUID.
TPwdFolder* SameFolderAgain(gui::TreeView& tree, TreeWorkspace& workspace, const TGuid& guid) {
  gui::TreeNode* node = tree.Selected();
  if (node == nullptr) {
    return nullptr;
  }
  TPwdFolder* folder = workspace.ItemOfNode(*node).folder;
  return folder != nullptr && folder->Guid() == guid ? folder : nullptr;
}

void DeleteDatabase(TMainForm& mf, TreeWorkspace& workspace, gui::TreeNode& node,
                    TPwdBase& database, bool& asked) {
  CheckMayDeleteDatabase(database);
  const std::string name = database.Name();
  if (!Confirmed(FormatText("Do you want to delete the database '%s' ?", {name})) ||
      !Confirmed(FormatText("Do you REALLY want to DELETE the database '%s' ?", {name}))) {
    return;
  }
  asked = true;
  // The list may show records of this database: it lets go of them before they are freed.
  workspace.ClearRecordList();
  database.Close();
  if (std::remove(database.FileName().c_str()) != 0) {
    const int error = errno;
    workspace.CloseDatabaseAndRefresh(database);
    throw SystemError("", error);
  }
  mf.Ui().Tree->DeleteNode(&node);
  workspace.RemoveDatabase(database);
}

void DeleteFolder(TMainForm& mf, TreeWorkspace& workspace, TPwdBase& database, TPwdFolder& selected,
                  bool& asked) {
  gui::TreeView& tree = *mf.Ui().Tree;
  TPwdFolder* folder = &selected;
  {
    BusyScope busy;
    const TGuid guid = folder->Guid();
    if (workspace.ReloadIfChangedByOthers(database)) {
      folder = SameFolderAgain(tree, workspace, guid);
      if (folder == nullptr) {
        MsgBox("Folder was deleted by other user.", MB_ICONHAND);
        return;
      }
    }
  }
  const bool empty = folder->GetItems()->Count() == 0;
  const std::string question = empty
                                   ? "Delete folder '%s' ?"
                                   : "You are about to delete folder '%s', but it is not empty.\r\r"
                                     "Do you want to delete this folder and all it's content ?";
  if (!Confirmed(FormatText(question, {folder->Name()}))) {
    return;
  }
  asked = true;
  BusyScope busy;
  if (!workspace.LockDatabase(database, gui::kLockWaitSeconds, false)) {
    return;
  }
  struct Unlock {
    TreeWorkspace& workspace;
    TPwdBase& database;
    ~Unlock() { workspace.UnlockDatabase(database); }
  } unlock{workspace, database};
  const TGuid guid = folder->Guid();
  workspace.ReloadIfChangedByOthers(database);
  folder = SameFolderAgain(tree, workspace, guid);
  if (folder == nullptr) {
    MsgBox("Folder was deleted by other user.", MB_ICONHAND);
    return;
  }
  gui::TreeNode* node = tree.Selected();
  // The list lets go of the folder's records before they are freed.
  workspace.ClearRecordList();
  // The engine checks the right "D", logs the deletion and keeps an undo copy; the database
  // counts as modified only once the folder is really gone.
  folder->Destroy();
  database.SetModified(true);
  tree.DeleteNode(node);
  workspace.SaveIfModified(database);
}

}  // namespace

void DeleteTreeItem(TMainForm& mf, TreeWorkspace& workspace) {
  gui::TreeNode* node = mf.Ui().Tree->Selected();
  if (node == nullptr) {
    return;
  }
  const TreeItemRef item = workspace.ItemOfNode(*node);
  if (item.database == nullptr) {
    return;
  }
  // Once the user said yes, the view follows the selection, also after a failure.
  struct FollowSelection {
    TMainForm& mf;
    bool asked = false;
    ~FollowSelection() {
      if (asked && Handlers().TreeSelectionChange) {
        Handlers().TreeSelectionChange(mf);
      }
    }
  } follow{mf};
  if (item.IsDatabase()) {
    DeleteDatabase(mf, workspace, *node, *item.database, follow.asked);
  } else {
    DeleteFolder(mf, workspace, *item.database, *item.folder, follow.asked);
  }
}

void DeleteTreeItem(TMainForm& main_form) {
  if (TreeWorkspace* workspace = CurrentTreeWorkspace()) {
    DeleteTreeItem(main_form, *workspace);
  }
}

}  // namespace pelorin::shell
