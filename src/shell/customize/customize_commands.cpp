/*
 * Lets the user change the record list's columns and a folder's field definitions. Both commands
 * follow one path: the dialog runs without the database lock, and only after OK is the lock taken,
 * the database reloaded if others changed it, the result applied and saved, and the list
 * refreshed. A reload may replace the items, so a folder pointer from before it must not be used
 * afterwards. One command therefore asks for the selected folder again, the other finds its folder
 * by GUID.
 */
#include "shell/customize/customize_commands.h"

#include <exception>
#include <memory>
#include <string>

#include "crypto/exception.h"
#include "database/changes/undo_list.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "gui/application/wait_cursor.h"
#include "gui/columns/column_model.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/text.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/customize/field_edits.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/tree_workspace.h"
#include "shell/databases/view_refresh.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

constexpr const char kInheritQuestion[] =
    "This folder inherits fields structure from its parent (%s).\rDo you wish to create "
    "independent fields structure for this folder and all its children?\r\rPress Yes to create "
    "independent fields structure for this folder and all its children.\rPress No to edit parent "
    "folder structure.";
constexpr const char kFolderGone[] = "Folder was deleted by other user.";

// The record list's columns may be renamed in the dialog.
constexpr uint8_t kColumnsDialogOptions = kColumnsCaptionsStored;

// The folder that owns the field list a folder sees.
TPwdFolder* FieldsOwner(TPwdFolder& folder) {
  // Climbs from the folder itself towards the root. If C lies in B and B in A, and only A has
  // fields of its own, C yields A; null results when no folder on the way has any.
  TPwdFolder* owner = &folder;
  while (owner != nullptr && !owner->HasOwnFields()) owner = owner->GetParent();
  return owner;
}

std::string InheritQuestion(const TPwdFolder& owner) {
  return FormatText(kInheritQuestion, {owner.Name()});
}

// The selected folder, asked again after a reload replaced the items.
TPwdFolder* SelectedFolderOf(TMainForm& mf, TPwdBase& db) {
  TPwdFolder* folder = SelectedTreeFolder(mf);
  // A selection in another database counts as none, because the caller's lock and save concern
  // only `db`.
  return folder != nullptr && folder->GetBase() == &db ? folder : nullptr;
}

}  // namespace

void SetupColumnsCommand(TMainForm& mf, TreeWorkspace& workspace) {
  gui::EditorServices* editors = gui::Services().editors;
  TPwdBase* db = CurrentDatabase(mf);
  if (editors == nullptr || db == nullptr || !db->IsOpen()) return;
  (void)workspace.ReloadIfChangedByOthers(*db);
  // The dialog edits this copy, so leaving it without OK changes neither the list's columns nor
  // any field.
  TzqColumnsList working;
  working.Assign(RecordListColumns());
  working.ReadFromListView(*mf.Ui().RecordList);
  if (!editors->ShowColumnsDialog(working, kColumnsDialogOptions,
                                  AverageCharWidth(*mf.Ui().RecordList), mf.Ui().Form)) {
    return;
  }
  BusyScope busy;
  // Taken only after the dialog has closed, so other users are not kept out while this one
  // decides. Without the lock the edits are dropped.
  DatabaseLockScope lock(workspace, *db);
  if (!lock.Locked()) return;
  (void)workspace.ReloadIfChangedByOthers(*db);
  TzqColumnsList& columns = RecordListColumns();
  columns.Assign(working);
  columns.BuildListViewColumns(*mf.Ui().RecordList);
  // Asked for after the reload, which may have replaced the folder. With no folder selected the
  // list still gets its new columns, but no fields are changed.
  if (TPwdFolder* folder = SelectedFolderOf(mf, *db)) columns.ApplyToFields(*folder);
  workspace.SaveIfModified(*db);
  RefreshRecordList(mf);
}

void CustomizeFieldsCommand(TMainForm& mf, TreeWorkspace& workspace) {
  gui::EditorServices* editors = gui::Services().editors;
  TPwdBase* db = CurrentDatabase(mf);
  if (editors == nullptr || db == nullptr || !db->IsOpen()) return;
  (void)workspace.ReloadIfChangedByOthers(*db);
  TPwdFolder* folder = SelectedFolderOf(mf, *db);
  if (folder == nullptr) return;
  if (!folder->HasOwnFields()) {
    TPwdFolder* owner = FieldsOwner(*folder);
    if (owner == nullptr) return;
    // Yes keeps the selected folder as the target, No moves the target to the owner, and any other
    // answer ends the command.
    const int answer = MsgBox(InheritQuestion(*owner), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO) {
      folder = owner;
    } else if (answer != IDYES) {
      return;
    }
  }
  // The GUID survives a reload, the pointer may not; it is the only link to the folder once the
  // dialog has closed.
  const TGuid folder_guid = folder->Guid();
  std::unique_ptr<gui::CustomizeFieldsView> dialog;
  {
    BusyScope busy;
    TPwdFolder* current = mf.Workspace().CurrentFolder;
    // The widths and order the list shows go into the fields first, so that the dialog's result
    // starts from them.
    if (current != nullptr && current->GetFields() == folder->GetFields()) {
      // Done only if the shown folder and the edited one use the same field list; otherwise the
      // list's layout would have no bearing on the fields being edited.
      SaveColumnLayout(mf, current);
    }
    dialog = editors->ShowCustomizeFields(mf.Ui().Form);
  }
  AutoRefreshHold hold;
  dialog->SetFields(FieldEditsOf(*folder));
  dialog->SetSectionNames(SectionNamesOf(*folder));
  if (dialog->DialogForm().ShowModal() != gui::kModalOk) return;
  BusyScope busy;
  try {
    DatabaseLockScope lock(workspace, *db);
    if (!lock.Locked()) return;
    (void)workspace.ReloadIfChangedByOthers(*db);
    // The database is itself a folder, so its own GUID is compared first. An item that is missing
    // or no folder gives null, which the next check turns into an exception for the handler below.
    folder = db->Guid() == folder_guid
                 ? db
                 : dynamic_cast<TPwdFolder*>(db->FindByGuid(folder_guid, true));
    if (folder == nullptr) throw Exception(kFolderGone);
    // A false result leaves before the columns, the file and the undo list are touched.
    if (!ApplyFieldEdits(*folder, dialog->Fields(), dialog->SectionNames())) return;
    // Dropped before the columns are rebuilt, so that nothing consulting it takes the old layout
    // for that of the folder now shown.
    mf.Workspace().CurrentFolder = nullptr;
    RecordListColumns().SyncWithFields(*folder, false);
    RecordListColumns().BuildListViewColumns(*mf.Ui().RecordList);
    workspace.SaveIfModified(*db);
    RefreshRecordList(mf);
    // Comes last: if applying or saving throws, the undo list is kept.
    db->UndoList().Clear();
  } catch (const std::exception&) {
    // The lock's scope has already ended here, but the busy scope lies outside the try and is
    // still active, so it is lifted before the message appears.
    ResetBusy();
    ShowError("");
  }
}

}  // namespace pelorin::shell
