#include "shell/services/shell_services_impl.h"

#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/users/pwd_users.h"
#include "gui/form.h"
#include "gui/list_view.h"
#include "gui/message_box.h"
#include "gui/tree_view.h"
#include "shell/mainwindow/databases_tree.h"
#include "shell/mainwindow/main_form.h"
#include "shell/saving/save_database.h"
#include "shell/startup/app_globals.h"
#include "shell/workspace/database_discovery.h"

namespace pelorin::shell {

std::vector<TPwdBase*> ShellServicesImpl::DatabaseList() {
  std::vector<TPwdBase*> list;
  for (const auto& db : shell::DatabaseList()) list.push_back(db.get());
  return list;
}

std::string ShellServicesImpl::BackupFolder() { return shell::BackupFolder(); }

gui::ImageList* ShellServicesImpl::AppImages() {
  return GlobalsMade() ? &shell::AppImages() : nullptr;
}

gui::Form* ShellServicesImpl::MainForm() {
  return shell::MainForm != nullptr ? shell::MainForm->Form : nullptr;
}

bool ShellServicesImpl::LockDatabase(TPwdBase& database, int32_t seconds, bool force) {
  if (!database.ConcurrentWrite() && !force) return true;
  for (;;) {
    if (database.LockDatabase(seconds)) return true;
    if (MsgBox("Cannot lock database '" + database.Name() + "' for exclusive access.",
               MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) {
      return false;
    }
  }
}

void ShellServicesImpl::UnlockDatabase(TPwdBase& database, bool force) {
  static_cast<void>(database.UnlockDatabase(force));
}

bool ShellServicesImpl::ReloadIfChangedByOthers(TPwdBase& database) {
  return database.ConcurrentWrite() && database.ReloadIfChangedByOthers();
}

bool ShellServicesImpl::RebuildTreeAndList(bool keep_list_selection, bool rescan, bool,
                                           bool only_if_changed) {
  if (shell::MainForm == nullptr || shell::MainForm->Tree == nullptr) return false;
  RebuildOptions options;
  options.keep_list_selection = keep_list_selection;
  options.rescan = rescan;
  options.changed_only = only_if_changed;
  return shell::RebuildTreeAndList(*shell::MainForm->Tree, shell::MainForm->RecordList, options);
}

bool ShellServicesImpl::CurrentUserHasRight(const std::string& rights, TPwdBase* database) {
  if (database == nullptr && shell::MainForm != nullptr) {
    database = GetSelectedDatabase(shell::MainForm->Tree);
  }
  return database != nullptr && database->HasRight(rights, true);
}

void ShellServicesImpl::UserNameFromGuid(TPwdBase& database, const std::string& text,
                                         std::string& name) {
  name = "<unknown>";
  if (text.size() < 16) return;
  TGuid guid{};
  std::copy(text.begin(), text.begin() + 16, guid.bytes.begin());
  if (const TPwdBaseUser* user = database.Users().FindByGuid(guid)) name = user->Name();
}

const std::vector<std::string>& ShellServicesImpl::ActionNames() { return shell::ActionNames(); }

void ShellServicesImpl::SaveIfModified(TPwdBase& database) {
  if (database.IsOpen() && database.ConcurrentWrite() && database.Modified()) {
    SaveDatabase(database, BackupChoice::kWithBackup);
  }
}

void ShellServicesImpl::LocateItem(TPwdBase&, TPwdItem& item) {
  TMainForm* mf = shell::MainForm;
  if (mf == nullptr || mf->Tree == nullptr) return;
  TPwdFolder* folder = item.IsFolder() ? static_cast<TPwdFolder*>(&item) : item.GetParent();
  gui::TreeNode* node = FindTreeNode(*mf->Tree, folder);
  if (node == nullptr) return;
  mf->Tree->Select(node);
  if (item.IsFolder() || mf->RecordList == nullptr) return;
  TPwdBase* db = item.GetBase();
  if (db == nullptr) return;
  for (int32_t row = 0; row < db->Records().Count(); ++row) {
    if (db->Records().GetItem(row) == &item) {
      mf->RecordList->ClearSelection();
      mf->RecordList->SetCurrentRow(row);
      mf->RecordList->SetSelected(row, true);
      mf->RecordList->EnsureVisible(row);
      return;
    }
  }
}

gui::ImageList* ShellServicesImpl::ToolbarImages16() {
  return shell::MainForm != nullptr ? shell::MainForm->ToolbarImages16 : nullptr;
}

}  // namespace pelorin::shell
