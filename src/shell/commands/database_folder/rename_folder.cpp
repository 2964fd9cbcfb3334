#include "shell/commands/database_folder/rename_folder.h"

#include <exception>
#include <map>
#include <string>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "gui/application/messages.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "platform/system/guid.h"
#include "platform/text_time/text.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

constexpr const char kEmptyName[] = "Folder name cannot be empty.";
constexpr const char kFolderGone[] = "Folder was deleted by other user.";

// A rename of a shared database's folder waiting for its message. The message carries only a
// key: the folder may be freed by a reload before the message comes, so it is found again by
// GUID (a new folder by its parent's).
struct PendingRename {
  TPwdBase* database = nullptr;
  TGuid folder_guid;
  TGuid parent_guid;
  bool is_new = false;
  bool was_modified = false;
  std::string old_name;
  std::string new_name;
};

struct PendingRenames {
  intptr_t next_key = 1;
  std::map<intptr_t, PendingRename> renames;
  // The modified flag of a shared database before a new folder was added to it, by the new
  // folder's GUID: a refused store puts it back.
  std::map<TGuid, bool> new_folder_flags;
};

PendingRenames& Pending() {
  static PendingRenames pending;
  return pending;
}

std::string ItemName(TPwdItem& item) {
  auto* folder = dynamic_cast<TPwdFolder*>(&item);
  return folder != nullptr ? folder->Name() : std::string();
}

void SetItemName(TPwdItem& item, const std::string& name) {
  if (auto* folder = dynamic_cast<TPwdFolder*>(&item)) {
    folder->SetName(name);
  }
}

// The item of that GUID in the database: the database itself or one of its folders.
TPwdFolder* FindFolder(TPwdBase& database, const TGuid& guid) {
  if (database.Guid() == guid) {
    return &database;
  }
  return dynamic_cast<TPwdFolder*>(database.FindByGuid(guid, true));
}

// The node of a database that is still shown in the tree (a freed one has no node).
bool DatabaseShown(gui::TreeView& tree, TPwdBase* database) {
  return database != nullptr && FindTreeNode(tree, database) != nullptr;
}

}  // namespace

void NoteNewFolder(const TGuid& guid, bool was_modified) {
  Pending().new_folder_flags[guid] = was_modified;
}

void RenameCommand(TMainForm& mf) {
  gui::TreeNode* node = mf.Ui().Tree->Selected();
  if (node == nullptr) {
    return;
  }
  mf.Ui().Tree->SetFocus();
  mf.Ui().Tree->StartLabelEdit(node);
}

void TreeBeginLabelEdit(TMainForm&, gui::TreeNode& node, bool& allow) {
  TPwdItem* item = NodeItem(&node);
  TPwdBase* db = item != nullptr ? item->GetBase() : nullptr;
  allow = false;
  if (db == nullptr || !db->IsOpen()) {
    return;
  }
  allow = item->State() != isBrowse || (item != db && item->HasRight("U", true)) ||
          item->HasRight("A", true);
  if (allow) {
    LockAutoRefresh();
  }
}

void TreeEndLabelEdit(TMainForm& mf, gui::TreeNode& node, std::string& text, bool& accept) {
  TPwdItem* item = NodeItem(&node);
  accept = false;
  if (item == nullptr || item->GetBase() == nullptr) {
    UnlockAutoRefresh();
    return;
  }
  TPwdBase& db = *item->GetBase();
  const bool is_new = item->State() == isInserting;
  bool posted = false;
  try {
    if (TrimAscii(text).empty()) {
      throw Exception(kEmptyName);
    }
    const std::string old_name = ItemName(*item);
    bool was_modified = db.Modified();
    if (is_new) {
      const auto noted = Pending().new_folder_flags.find(item->Guid());
      if (noted != Pending().new_folder_flags.end()) {
        was_modified = noted->second;
        Pending().new_folder_flags.erase(noted);
      }
    }
    item->Edit();
    SetItemName(*item, text);
    if (db.ConcurrentWrite()) {
      // A shared database changes only under its lock: the name goes back at once and is
      // stored by the posted message, after a reload when another program saved meanwhile.
      const bool changed = old_name != text;
      SetItemName(*item, old_name);
      if (item->State() == isEditing) {
        item->Cancel();
      }
      if (changed || is_new) {
        PendingRenames& pending = Pending();
        const intptr_t key = pending.next_key++;
        TPwdFolder* parent = item->GetParent();
        pending.renames[key] =
            PendingRename{&db,    item->Guid(), parent != nullptr ? parent->Guid() : TGuid{},
                          is_new, was_modified, old_name,
                          text};
        // The automatic refresh stays held until the rename is stored.
        mf.Ui().Form->PostMessage(kFolderRenamedMessage, key, is_new ? 1 : 0);
        posted = true;
      }
    } else {
      item->Post();
    }
    accept = true;
  } catch (const std::exception&) {
    ShowError("");
    if (!is_new && item->State() == isEditing) {
      item->Cancel();
    }
    mf.Ui().Form->PostMessage(kEditLabelAgainMessage, ItemData(item));
  }
  if (!posted) {
    UnlockAutoRefresh();
  }
}

void StoreFolderName(TMainForm& mf, TreeWorkspace& workspace, intptr_t key) {
  PendingRenames& pending = Pending();
  const auto found = pending.renames.find(key);
  if (found == pending.renames.end()) {
    return;
  }
  const PendingRename rename = found->second;
  pending.renames.erase(found);
  // Releases the hold the label edit kept for this rename, on every path.
  struct ReleaseRefresh {
    ~ReleaseRefresh() { UnlockAutoRefresh(); }
  } release;
  gui::TreeView& tree = *mf.Ui().Tree;
  if (!DatabaseShown(tree, rename.database)) {
    return;
  }
  TPwdBase& db = *rename.database;
  BusyScope busy;
  DatabaseLockScope lock(workspace, db);
  if (!lock.Locked()) {
    // Refused: the tree shows what is stored, and the database is as it was before the edit.
    TPwdFolder* folder = FindFolder(db, rename.folder_guid);
    gui::TreeNode* node = folder != nullptr ? FindTreeNode(tree, folder) : nullptr;
    if (rename.is_new) {
      if (node != nullptr) {
        // The parent is selected first, so that the selection never rests on a node that goes.
        if (tree.Selected() == node && node->Parent() != nullptr) {
          tree.Select(node->Parent());
        }
        tree.DeleteNode(node);
      }
      if (folder != nullptr && folder->State() == isInserting) {
        folder->Cancel();
      }
    } else if (node != nullptr) {
      node->SetText(folder->Name());
    }
    db.SetModified(rename.was_modified);
    return;
  }
  const bool reloaded = workspace.ReloadIfChangedByOthers(db);
  TPwdFolder* folder = nullptr;
  gui::TreeNode* node = nullptr;
  if (rename.is_new && reloaded) {
    // The new folder went with the reload: it is made afresh under its parent.
    TPwdFolder* parent = FindFolder(db, rename.parent_guid);
    gui::TreeNode* parent_node = parent != nullptr ? FindTreeNode(tree, parent) : nullptr;
    if (parent_node != nullptr) {
      folder = static_cast<TPwdFolder*>(
          parent->GetItems()->AddNew(kItemTypeFolder, false, &rename.folder_guid));
      folder->SetName(rename.new_name);
      node = InsertSortedFolderNode(tree, *parent_node, *folder);
      parent_node->SetExpanded(true);
      tree.Select(node);
    }
  } else {
    folder = FindFolder(db, rename.folder_guid);
    node = folder != nullptr ? FindTreeNode(tree, folder) : nullptr;
  }
  if (folder == nullptr || node == nullptr) {
    MsgBox(kFolderGone, MB_ICONERROR);
    return;
  }
  folder->Edit();
  folder->SetName(rename.new_name);
  folder->Post();
  workspace.SaveIfModified(db);
  node->SetText(folder->Name());
}

bool RenameMessage(TMainForm& mf, TreeWorkspace& workspace, gui::Message& message) {
  if (message.msg == kFolderRenamedMessage) {
    StoreFolderName(mf, workspace, message.wparam);
    return true;
  }
  if (message.msg == kEditLabelAgainMessage) {
    gui::TreeNode* node =
        FindTreeNode(*mf.Ui().Tree, reinterpret_cast<const TPwdItem*>(message.wparam));
    if (node != nullptr) {
      mf.Ui().Tree->Select(node);
      mf.Ui().Tree->StartLabelEdit(node);
    }
    return true;
  }
  return false;
}

}  // namespace pelorin::shell
