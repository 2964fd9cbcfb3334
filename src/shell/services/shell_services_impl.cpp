/*
 * Implements the service interface over the shell, mainly by forwarding to free functions in
 * namespace shell. The data stays with the database list, the main window and its workspace, and
 * is looked up anew at each call. Several methods can be called before the main window exists:
 * they test for it, and often for its tree or record list, and otherwise do nothing or return
 * false, null, zero or an empty state. Where a member shares its name with a free function, the
 * shell:: qualifier is needed, because the member hides the function inside the class.
 */
#include "shell/services/shell_services_impl.h"

#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/columns/column_model.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/commands/database_folder/database_commands.h"
#include "shell/databases/custom_icons.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/expired_records.h"
#include "shell/databases/logon.h"
#include "shell/databases/open_database.h"
#include "shell/databases/save_database.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_globals.h"
#include "shell/program/app_options.h"
#include "shell/saving/close_all.h"
#include "shell/saving/databases_workspace.h"
#include "shell/settings/apply_settings.h"
#include "shell/startup/app_lifecycle.h"
// The fill wizard's operations.
#include "shell/databases/open_database.h"
// The install to a removable device.
#include "crypto/password_digest.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/edit.h"
#include "gui/forms/form.h"
#include "shell/databases/open_database.h"
#include "shell/databases/save_database.h"
#include "shell/databases/view_refresh.h"
#include "shell/opening/change_password_dialog.h"

namespace pelorin::shell {

void ShellServicesImpl::CopySecretToClipboard(std::string_view text) { CopySecretText(text); }

std::vector<TPwdBase*> ShellServicesImpl::DatabaseList() {
  // The pointers do not own the databases: each is valid only while the program's list keeps that
  // database. The vector is a copy, so a caller can close or remove databases while looping over
  // it, provided it does not touch the removed ones again.
  std::vector<TPwdBase*> bases;
  for (const auto& db : shell::DatabaseList()) {
    bases.push_back(db.get());
  }
  return bases;
}

void ShellServicesImpl::CloseAllDatabases() { shell::CloseAllDatabases(); }

void ShellServicesImpl::ApplySettings() {
  // Settings are applied to the window, so without one there is nothing to do.
  if (shell::MainForm() != nullptr) {
    shell::ApplySettings(*shell::MainForm());
  }
}

void ShellServicesImpl::LoadCustomIcons() {
  // The icons are loaded only once the program's globals have been made; an earlier call is
  // ignored.
  if (GlobalsMade()) shell::LoadCustomIcons();
}

void ShellServicesImpl::UpdateCustomIconIndexes(TPwdBase& database) {
  TMainForm* main = shell::MainForm();
  if (main == nullptr || main->Ui().Tree == nullptr) return;
  shell::UpdateCustomIconIndexes(*main->Ui().Tree, database);
  // The rows are redrawn after the indexes have changed, so that the list does not go on showing
  // the old icons. A window without a record list still gets its tree updated.
  if (main->Ui().RecordList != nullptr) main->Ui().RecordList->Invalidate();
}

gui::ImageList* ShellServicesImpl::AppImages() {
  // Callers must be ready for null, which they get until the globals are made.
  return GlobalsMade() ? &shell::AppImages() : nullptr;
}

gui::Form* ShellServicesImpl::MainForm() {
  return shell::MainForm() != nullptr ? shell::MainForm()->Ui().Form : nullptr;
}

std::string ShellServicesImpl::BackupFolder() { return shell::BackupFolder(); }

bool ShellServicesImpl::LockDatabase(TPwdBase& database, int32_t seconds, bool force) {
  return shell::LockDatabase(database, seconds, force);
}

void ShellServicesImpl::UnlockDatabase(TPwdBase& database, bool force) {
  shell::UnlockDatabase(database, force);
}

bool ShellServicesImpl::ReloadIfChangedByOthers(TPwdBase& database) {
  // Goes through the workspace object, so this call and the tree commands share one path to the
  // reload.
  return ProgramWorkspace().ReloadIfChangedByOthers(database);
}

bool ShellServicesImpl::DefShowPassword() { return AppOptions().DefShowPassword; }
bool ShellServicesImpl::DefExpTimeEnabled() { return AppOptions().DefExpTimeEnabled; }
int32_t ShellServicesImpl::DefExpTime() { return AppOptions().DefExpTime; }

bool ShellServicesImpl::RebuildTreeAndList(bool keep_list_selection, bool rescan, bool,
                                           bool only_if_changed) {
  // False here means that there was no tree to rebuild. The record list is not tested, so the free
  // function may be handed a null list.
  if (shell::MainForm() == nullptr || shell::MainForm()->Ui().Tree == nullptr) return false;
  RebuildOptions options;
  // The options are set by name because the flags are all plain bools and easy to swap. The
  // unnamed third parameter is not passed on.
  options.keep_list_selection = keep_list_selection;
  options.rescan = rescan;
  options.changed_only = only_if_changed;
  return shell::RebuildTreeAndList(*shell::MainForm()->Ui().Tree,
                                   shell::MainForm()->Ui().RecordList, options);
}

// Passes on a reference without copying, so the list behind shell::ActionNames() has to outlive
// the caller's use of it.
const std::vector<std::string>& ShellServicesImpl::ActionNames() { return shell::ActionNames(); }

// Selects the item's folder in the tree and, for a record, its row in the list. The database is
// taken from the item, not from the unnamed parameter.
void ShellServicesImpl::LocateItem(TPwdBase&, TPwdItem& item) {
  TMainForm* mf = shell::MainForm();
  if (mf == nullptr || mf->Ui().Tree == nullptr) return;
  // A folder is looked up as itself and a record through its parent. The static_cast relies on
  // IsFolder() being true only for TPwdFolder objects.
  TPwdFolder* folder = item.IsFolder() ? static_cast<TPwdFolder*>(&item) : item.GetParent();
  gui::TreeNode* node = FindTreeNode(*mf->Ui().Tree, folder);
  // A folder without a node in the tree leaves the present selection as it is.
  if (node == nullptr) return;
  mf->Ui().Tree->Select(node);
  if (item.IsFolder() || mf->Ui().RecordList == nullptr) return;
  TPwdBase* db = item.GetBase();
  if (db == nullptr) return;
  // The list shows Records() in the same order, so an item's index there is also its row: an item
  // at index 4 is selected as row 4. The items are compared by address, and if none is the one
  // sought, the list's selection is not touched.
  for (int32_t row = 0; row < db->Records().Count(); ++row) {
    if (db->Records().GetItem(row) == &item) {
      // The old selection is cleared first; otherwise rows selected earlier could stay selected
      // beside the new one.
      mf->Ui().RecordList->ClearSelection();
      mf->Ui().RecordList->SetCurrentRow(row);
      mf->Ui().RecordList->SetSelected(row, true);
      mf->Ui().RecordList->EnsureVisible(row);
      return;
    }
  }
}

gui::ImageList* ShellServicesImpl::ToolbarImages16() {
  return shell::MainForm() != nullptr ? shell::MainForm()->Ui().ToolbarImages16 : nullptr;
}

bool ShellServicesImpl::CurrentUserHasRight(const std::string& rights, TPwdBase* database) {
  return shell::CurrentUserHasRight(rights, database);
}

void ShellServicesImpl::UserNameFromGuid(TPwdBase& database, const std::string& text,
                                         std::string& name) {
  shell::UserNameFromGuid(database, text, name);
}

void ShellServicesImpl::SaveIfModified(TPwdBase& database) { shell::SaveIfModified(&database); }

bool ShellServicesImpl::ShowOptions(uint8_t start_page) {
  // The && keeps OptionsCommand from running without a window, and the reference is formed only
  // after the null test.
  return shell::MainForm() != nullptr && OptionsCommand(*shell::MainForm(), start_page);
}

TPwdFolder* ShellServicesImpl::SelectedTreeFolder() {
  TMainForm* mf = shell::MainForm();
  return mf != nullptr && mf->Ui().Tree != nullptr ? shell::SelectedTreeFolder(*mf) : nullptr;
}

std::string ShellServicesImpl::ReportsFolder() { return shell::ReportsFolder(); }

// ---- The report template editor ----
TPwdBase* ShellServicesImpl::CurrentDatabase() {
  return shell::MainForm() != nullptr ? shell::MainForm()->Workspace().CurrentDatabase : nullptr;
}

int32_t ShellServicesImpl::RecordListCharWidth() {
  // Zero stands for "no list to measure", so a caller should test for it before dividing by the
  // width.
  if (shell::MainForm() == nullptr || shell::MainForm()->Ui().RecordList == nullptr) return 0;
  return AverageCharWidth(*shell::MainForm()->Ui().RecordList);
}
// ---- end of the report template editor ----

// ---- The export ----
gui::RecordListState ShellServicesImpl::CurrentRecordList() {
  // Without a main window the state is returned as constructed. Otherwise it is a snapshot: the
  // row numbers are copied and do not follow later changes of the selection, while the database
  // and folder remain plain pointers into the workspace.
  gui::RecordListState state;
  TMainForm* mf = shell::MainForm();
  if (mf == nullptr) return state;
  state.database = mf->Workspace().CurrentDatabase;
  state.folder = mf->Workspace().CurrentFolder;
  state.rows = mf->Ui().RecordList->RowCount();
  for (const int row : mf->Ui().RecordList->SelectedRows()) state.selected_rows.push_back(row);
  return state;
}
// ---- end of the export ----

// ---- The fill wizard ----
void ShellServicesImpl::RefreshDatabases() {
  // The cast drops the result on purpose, since this interface reports nothing back. The list is
  // asked to be kept.
  static_cast<void>(shell::RefreshDatabases({.keep_list = true}));
}

bool ShellServicesImpl::AddFolderNodes(gui::TreeView& tree, gui::TreeNode& node, bool show_expired,
                                       bool expand_all) {
  return shell::AddFolderNodes(tree, node, show_expired, expand_all, 0);
}

bool ShellServicesImpl::ExpandFoldersSetting() { return shell::ExpandFoldersSetting(); }
// ---- end of the fill wizard ----
// ---- Database synchronisation and the mobile-device settings ----
bool ShellServicesImpl::OpenDatabase(TPwdBase& database, std::string_view password, bool need_write,
                                     std::string_view prompt) {
  return shell::OpenDatabase(database, nullptr, false, password, need_write, prompt);
}

bool ShellServicesImpl::LoginDialog(TPwdBase& database) {
  return shell::LoginDialog(database, true);
}

void ShellServicesImpl::SaveDatabase(TPwdBase& database, bool with_backup) {
  // Turns the interface's bool into the enum that the saving code takes. Exceptions from it pass
  // through to the caller.
  shell::SaveDatabase(database,
                      with_backup ? BackupChoice::kWithBackup : BackupChoice::kWithoutBackup);
}

// False means that nothing was selected, either for want of a window or tree or because the
// database has no node.
bool ShellServicesImpl::SelectDatabaseNode(TPwdBase& database) {
  TMainForm* mf = shell::MainForm();
  if (mf == nullptr || mf->Ui().Tree == nullptr) return false;
  gui::TreeNode* node = FindTreeNode(*mf->Ui().Tree, &database);
  if (node == nullptr) return false;
  mf->Ui().Tree->Select(node);
  // Sent after the selection is made, so that whoever reacts to it finds the new node selected.
  NotifyTreeSelection(*mf->Ui().Tree);
  return true;
}

void ShellServicesImpl::AppStartup() { shell::AppStartup(); }

void ShellServicesImpl::AppShutdown() { shell::AppShutdown(); }
// ---- end of the synchronisation ----

}  // namespace pelorin::shell

// ---- The install to a removable device ----
namespace pelorin::shell {

void ShellServicesImpl::RefreshTree(bool keep_list_selection, bool only_if_changed) {
  if (shell::MainForm() == nullptr || shell::MainForm()->Ui().Tree == nullptr) return;
  shell::RefreshTree(*shell::MainForm(), keep_list_selection, only_if_changed);
}

// Asks for a new password in the change-password dialog, with the field for the current one
// switched off. The result is empty unless the user ends the dialog with OK.
std::optional<SecureBuffer> ShellServicesImpl::AskNewUserPassword(const std::string& caption,
                                                                  const std::string& user_name) {
  // Declared outside the block because the dialog must outlive the busy scope, which covers only
  // the building and ends before the user is asked.
  std::unique_ptr<TChangePasswordDialog> dialog;
  {
    BusyScope busy;
    // The dialog can also be shown without a main window; it then has no owner.
    dialog = NewChangePasswordDialog(shell::MainForm() != nullptr ? shell::MainForm()->Ui().Form
                                                                  : nullptr);
    dialog->Form->SetCaption(caption);
    dialog->UserNameEdit->SetText(user_name);
    // No current password to give: the box stays empty, and empty is what it must match.
    dialog->ExpectedDigest = SecureBuffer(Sha1Digest(""));
    dialog->CurrentPasswordEdit->SetText("");
    dialog->CurrentPasswordEdit->SetEnabled(false);
    dialog->Form->SetActiveControl(dialog->NewPasswordEdit);
  }
  // Any result but OK gives nullopt, which callers must tell apart from a buffer that holds an
  // empty password.
  if (dialog->Form->ShowModal() != gui::kModalOk) return std::nullopt;
  // The password is put into its own buffer before the dialog and its edit boxes are destroyed on
  // return.
  return SecureBuffer(dialog->NewPasswordEdit->Text());
}

}  // namespace pelorin::shell
// ---- end of the install to a removable device ----
