/*
 * Lets the tree commands work on the program's databases by passing each request on to the shell's
 * free functions, the database list or the main window. The class holds no data of its own, so the
 * single object from ProgramWorkspace() serves the whole run.
 */
#include "shell/saving/databases_workspace.h"

#include <algorithm>

#include "database/file/pwd_base.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/save_database.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

// Casting a null item gives null, so a node without an item ends in the empty reference, as does
// an item of another type.
TreeItemRef DatabasesWorkspace::ItemOfNode(gui::TreeNode& node) {
  TPwdItem* item = NodeItem(&node);
  if (auto* db = dynamic_cast<TPwdBase*>(item)) {
    return {db, nullptr};
  }
  if (auto* folder = dynamic_cast<TPwdFolder*>(item)) {
    return {folder->GetBase(), folder};
  }
  return {};
}

bool DatabasesWorkspace::ReloadIfChangedByOthers(TPwdBase& database) {
  // The database the change works on, whether selected or not: the source of a paste, the
  // target of a drop.
  return shell::ReloadIfChangedByOthers(&database);
}

bool DatabasesWorkspace::LockDatabase(TPwdBase& database, int seconds, bool forced) {
  // The shell:: qualifier is needed: the member of the same name hides the free function.
  return shell::LockDatabase(database, seconds, forced);
}

void DatabasesWorkspace::UnlockDatabase(TPwdBase& database) {
  shell::UnlockDatabase(database, false);
}

void DatabasesWorkspace::EndTakenLock(TPwdBase& database) { shell::EndTakenLock(database); }

void DatabasesWorkspace::SaveIfModified(TPwdBase& database) { shell::SaveIfModified(&database); }

void DatabasesWorkspace::CloseDatabaseAndRefresh(TPwdBase& database) {
  shell::CloseDatabaseAndRefresh(&database);
}

void DatabasesWorkspace::RemoveDatabase(TPwdBase& database) {
  TDatabaseList& list = DatabaseList();
  const auto it = std::find_if(list.begin(), list.end(),
                               [&database](const auto& d) { return d.get() == &database; });
  // Erasing may destroy the database, so the caller must not use its reference afterwards. A
  // database not in the list changes nothing.
  if (it != list.end()) {
    list.erase(it);
  }
}

void DatabasesWorkspace::ClearRecordList() {
  TMainForm* mf = MainForm();
  if (mf == nullptr) return;
  ShowFolderRecords(nullptr, *mf->Ui().RecordList);
  // Cleared so that no later command follows these pointers to a database that has been closed or
  // removed.
  mf->Workspace().CurrentDatabase = nullptr;
  mf->Workspace().CurrentFolder = nullptr;
}

DatabasesWorkspace& ProgramWorkspace() {
  static DatabasesWorkspace workspace;
  return workspace;
}

}  // namespace pelorin::shell
