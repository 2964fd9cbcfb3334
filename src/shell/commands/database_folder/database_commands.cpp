/*
 * Carries out the database and folder commands of the main window: creating, properties, sorting,
 * locating, and logging on and off. A command usually takes its target from the tree's selection,
 * changes the database object, then brings the tree, the record list or the title in line with it.
 * Creating a database and locating an item also run the selection handling themselves after
 * selecting a node. Editing a folder has the strictest order: reload, dialog, lock, reload again,
 * edit, save. Item pointers are not kept across a reload; the folder is found again by its GUID.
 */
#include "shell/commands/database_folder/database_commands.h"

#include <filesystem>
#include <memory>
#include <string>

#include "crypto/exception.h"
#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/users/pwd_users.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "platform/settings/database_locations.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/commands/database_folder/database_properties_link.h"
#include "shell/commands/database_folder/rename_folder.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/logon.h"
#include "shell/databases/open_database.h"
#include "shell/databases/save_database.h"
#include "shell/databases/tree_workspace.h"
#include "shell/databases/view_refresh.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

constexpr const char kFolderGone[] = "Folder was deleted by other user.";
constexpr int32_t kLogActionLogoff = 5;

// Prefers the main window's own handler for a changed selection; without one, only the record list
// is filled.
void FollowTreeSelection(TMainForm& mf) {
  if (Handlers().TreeSelectionChange) {
    Handlers().TreeSelectionChange(mf);
  } else {
    ShowFolderContents(mf, false);
  }
}

void RefreshTree(TMainForm& mf) {
  RebuildTreeAndList(*mf.Ui().Tree, mf.Ui().RecordList, {.keep_list_selection = true});
}

// A new database's file: the one the dialog chose, else the first free name in the database
// folders. It is written at once so that a new database never lives in memory only.
void StoreNewDatabase(TPwdBase& db) {
  if (db.FileName().empty()) {
    // The callback tells the name search which paths belong to a database that is already known.
    const std::string name = NewDatabaseFileName(
        std::nullopt, GetDbFileNameTemplate(),
        [](const std::string& path) { return FindDatabaseByFileName(path) != nullptr; });
    db.SetFileName(name);
  }
  ForcePrivateFolder(std::filesystem::path(db.FileName()).parent_path().string());
  db.Save();
}

// The folder the selected node stands for, when it still has that GUID after a reload.
TPwdFolder* SelectedFolderAgain(TMainForm& mf, const TGuid& guid) {
  // Callers must go on with the pointer returned here, not the one from before the reload. The
  // GUID test keeps an edit from landing on another folder when the selection has moved; a missing
  // folder and a different one both raise.
  TPwdFolder* folder = SelectedTreeFolder(mf);
  if (folder == nullptr || folder->Guid() != guid) {
    throw Exception(kFolderGone);
  }
  return folder;
}

}  // namespace

TPwdBase* CreateNewDatabase(TMainForm& mf) {
  auto db = std::make_unique<TPwdBase>();
  db->SetName("New database");
  // The cipher list is a string with one byte per algorithm, its Id cast to char, so three
  // registered algorithms give three bytes.
  std::string ids;
  for (const TCryptAlgorithmRec& algorithm : CryptAlgorithmList()) {
    ids += static_cast<char>(algorithm.Id);
  }
  db->SetCryptAlgorithms(ids);
  DatabasePropertiesFunction& properties = DatabasePropertiesProc();
  // A properties function that is not set counts as a cancelled dialog. The unique_ptr then frees
  // the database, which neither the list nor the tree has seen.
  if (!properties || !properties(*db, 0)) {
    return nullptr;
  }
  // Saved before it is listed: if this raises, no list entry or tree node is left behind.
  StoreNewDatabase(*db);
  // Taken before the move empties `db`. The object keeps its address, so the tree node can carry
  // this pointer while the list owns the database.
  TPwdBase* raw = db.get();
  DatabaseList().push_back(std::move(db));
  gui::TreeNode* node =
      mf.Ui().Tree->AddNode(nullptr, raw->Name(), kOpenDatabaseImage, ItemData(raw));
  node->SetHasChildren(true);
  SetDatabaseNodeState(*node, true);
  // Its name may be another database's too: the namesakes show their folders' numbers.
  UpdateDatabaseCaptions(*mf.Ui().Tree);
  mf.Ui().Tree->Select(node);
  FollowTreeSelection(mf);
  return raw;
}

void CreateNewFolder(TMainForm& mf) {
  gui::TreeNode* node = mf.Ui().Tree->Selected();
  if (node == nullptr) {
    return;
  }
  auto* parent = dynamic_cast<TPwdFolder*>(NodeItem(node));
  if (parent == nullptr) {
    return;  // a marker node
  }
  // Read before AddNew, which can itself change the modified state; NoteNewFolder gets the state
  // from before the folder existed.
  const bool was_modified = parent->GetBase() != nullptr && parent->GetBase()->Modified();
  auto* folder =
      static_cast<TPwdFolder*>(parent->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  // The name must be set before the node is inserted, because both its caption and its place among
  // the siblings come from it.
  folder->SetName(folder->MakeUniqueName("New folder"));
  NoteNewFolder(folder->Guid(), was_modified);
  gui::TreeNode* child = InsertSortedFolderNode(*mf.Ui().Tree, *node, *folder);
  // The parent is opened first so that the new node is showing when its label edit starts.
  node->SetExpanded(true);
  mf.Ui().Tree->Select(child);
  mf.Ui().Tree->SetFocus();
  mf.Ui().Tree->StartLabelEdit(child);
}

void PropertiesCommand(TMainForm& mf, TreeWorkspace& workspace) {
  gui::TreeNode* node = mf.Ui().Tree->Selected();
  if (node == nullptr) {
    return;
  }
  // Only databases stand at the top level here. A marker node below it goes on to
  // FolderProperties, which works on the item of the marker's parent.
  if (node->Parent() == nullptr) {
    auto* db = dynamic_cast<TPwdBase*>(NodeItem(node));
    DatabasePropertiesFunction& properties = DatabasePropertiesProc();
    if (db != nullptr && properties) {
      (void)properties(*db, 0);
    }
    return;
  }
  FolderProperties(mf, workspace);
}

void FolderProperties(TMainForm& mf, TreeWorkspace& workspace) {
  // Declared outside the try block, so it lasts through the modal dialog, the save and the error
  // message.
  AutoRefreshHold hold;
  try {
    TPwdFolder* folder = SelectedTreeFolder(mf);
    gui::EditorServices* editors = gui::Services().editors;
    if (folder == nullptr || folder->GetBase() == nullptr || editors == nullptr ||
        !folder->HasRight("U", true)) {
      return;
    }
    TPwdBase& db = *folder->GetBase();
    // Copied now because a reload can leave `folder` pointing at an object that is gone; the GUID
    // is what identifies it afterwards.
    const TGuid guid = folder->Guid();
    if (workspace.ReloadIfChangedByOthers(db)) {
      folder = SelectedFolderAgain(mf, guid);
    }
    std::unique_ptr<gui::FolderPropertiesCommon> dialog =
        editors->ShowFolderProperties(mf.Ui().Form);
    dialog->NameEdit->SetText(folder->Name());
    dialog->IconIndex = folder->GetIcon();
    dialog->Folder = folder;
    if (dialog->Form->ShowModal() != gui::kModalOk) {
      return;
    }
    BusyScope busy;
    DatabaseLockScope lock(workspace, db);
    // Without the lock nothing is written and what was entered in the dialog is dropped.
    if (!lock.Locked()) {
      return;
    }
    // Others may have saved while the dialog was open, so the check is repeated, now under the
    // lock. If they renamed the folder, their version is loaded first and the dialog's name and
    // icon are then put on top of it, leaving their other changes in place.
    if (workspace.ReloadIfChangedByOthers(db)) {
      folder = SelectedFolderAgain(mf, guid);
    }
    folder->Edit();
    folder->SetName(folder->MakeUniqueName(dialog->NameEdit->Text()));
    folder->SetIcon(dialog->IconIndex);
    folder->Post();
    if (gui::TreeNode* node = FindTreeNode(*mf.Ui().Tree, folder)) {
      const int image = FolderNodeImage(db, folder->GetIcon(), node->Expanded());
      node->SetImage(image);
      node->SetSelectedImage(image);
      node->SetText(folder->Name());
    }
    // Still inside the lock's scope: `lock` is released only when the try block ends, after this
    // save.
    workspace.SaveIfModified(db);
  } catch (const std::exception&) {
    // Unwinding has already released the lock and ended the busy scope when this runs.
    ResetBusy();
    ShowError("");
  }
}

bool OptionsCommand(TMainForm& mf, uint8_t page) {
  gui::EditorServices* editors = gui::Services().editors;
  if (editors == nullptr) {
    return false;
  }
  const gui::EditorServices::OptionsOutcome outcome =
      editors->ShowOptionsDialog(mf.Ui().Form, page);
  const bool ok = outcome.modal_result == gui::kModalOk;
  // The rebuild with a rescan is kept for changed databases; any other OK still returns true.
  if (ok && outcome.databases_changed) {
    RebuildTreeAndList(*mf.Ui().Tree, mf.Ui().RecordList,
                       {.keep_list_selection = true, .reset_current = true, .rescan = true});
  }
  return ok;
}

void SortByColumn(TMainForm& mf, int column) {
  BusyScope busy;
  TPwdFolder* folder = SelectedTreeFolder(mf);
  if (folder == nullptr) {
    return;
  }
  const TPwdField* field = folder->GetFields()->GetVisibleColumn(column);
  if (field == nullptr) {
    return;
  }
  // The field's id is stored, not the column's position, so the sort does not depend on where the
  // column stands. Clicking field 3 while it sorts ascending turns it descending, a further click
  // turns it back, and a click on another field starts ascending.
  const int32_t id = field->Id();
  const bool descending = id == folder->GetSortColumn() ? !folder->GetSortDescending() : false;
  folder->SetSortColumn(id);
  folder->SetSortDescending(descending);
  // The list in its new order, with the record that was selected still selected.
  RefreshRecordList(mf);
  mf.Ui().RecordList->Invalidate();
}

bool LocateItem(TMainForm& mf, const TGuid& guid) {
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen()) {
    return false;
  }
  // The database's own GUID is compared first, so the root can be located as well as the items in
  // it.
  TPwdItem* item = db->Guid() == guid ? db : db->FindByGuid(guid, true);
  if (item == nullptr) {
    return false;
  }
  TPwdFolder* folder =
      item->IsFolder() || item == db ? static_cast<TPwdFolder*>(item) : item->GetParent();
  gui::TreeNode* node = folder != nullptr ? FindTreeNode(*mf.Ui().Tree, folder) : nullptr;
  // The result tells whether the item exists, not whether it could be shown: without a tree node
  // for its folder it is still true.
  if (node == nullptr) {
    return true;
  }
  mf.Ui().Tree->Select(node);
  FollowTreeSelection(mf);
  if (item == folder) {
    mf.Ui().Tree->SetFocus();
    return true;
  }
  // The row is looked up only after the tree selection was followed, since that is what fills the
  // collected records for the new folder. An item not among them gives a negative row, and then
  // only the focus moves.
  const int row = db->Records().IndexOf(item);
  if (row >= 0) {
    mf.Ui().RecordList->ClearSelection();
    mf.Ui().RecordList->SetCurrentRow(row);
    mf.Ui().RecordList->SetSelected(row, true);
    mf.Ui().RecordList->EnsureVisible(row);
  }
  mf.Ui().RecordList->SetFocus();
  return true;
}

void LocateRecordCommand(TMainForm& mf) {
  if (TPwdPassword* record = FirstSelectedRecord(mf)) {
    (void)LocateItem(mf, record->Guid());
  }
}

void LogoffCommand(TMainForm& mf) {
  if (MsgBox("Do you really want to logoff ?", MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen() || db->Users().Count() == 0) {
    return;
  }
  // Item 0 exists because an empty user list has returned above. This first user is the one the
  // database falls back to at logoff.
  const TGuid first = db->Users().GetItem(0)->Guid();
  // The logoff is logged before Login switches the user. If logging fails, the current user stays
  // logged on and nothing is refreshed.
  if (!LogUserAction(*db, kLogActionLogoff, nullptr, -1, &first)) {
    return;
  }
  db->Login(first);
  if (db->Modified()) {
    (void)AskSaveModified(*db);
  }
  CheckOpenState(*db, mf.Ui().Tree, false, false);
  RefreshTree(mf);
  UpdateWindowTitle(mf);
}

void LogonCommand(TMainForm& mf) {
  AutoRefreshHold hold;
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr) {
    return;
  }
  (void)LoginDialog(*db, true);
  // The dialog's result is not used. The node, tree and title are brought up to date from the
  // database itself, so a cancelled logon takes the same path.
  CheckOpenState(*db, mf.Ui().Tree, false, false);
  RefreshTree(mf);
  UpdateWindowTitle(mf);
}

void UpdateWindowTitle(TMainForm& mf) {
  TPwdBase* db = CurrentDatabase(mf);
  // An empty name stands for no database, a closed one or its first user, and gives the plain
  // captions. For a user "admin" the title ends in " - admin" and the action reads "Logoff
  // admin...".
  const std::string user =
      db != nullptr && db->IsOpen() && !db->IsFirstUser() ? db->UserName() : std::string();
  mf.Ui().Form->SetCaption(user.empty() ? "Pelorin" : "Pelorin - " + user);
  if (mf.Ui().actLogoff != nullptr) {
    mf.Ui().actLogoff->SetCaption(user.empty() ? "Logoff..." : "Logoff " + user + "...");
  }
}

}  // namespace pelorin::shell
