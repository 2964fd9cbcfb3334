#include "shell/databases/save_database.h"

#include <string>

#include "database/file/pwd_base.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/files/checked_io.h"
#include "platform/files/file_exists.h"
#include "platform/settings/database_locations.h"
#include "platform/text_time/date_time.h"
#include "platform/text_time/text.h"
#include "shell/databases/backup_copies.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

// The folder of the selected tree node when it belongs to the database (a marker stands for
// its parent), else nullptr.
TPwdFolder* SelectedFolderOf(const TPwdBase& db) {
  TMainForm* mf = MainForm();
  if (mf == nullptr) {
    return nullptr;
  }
  gui::TreeNode* node = mf->Ui().Tree->Selected();
  if (node != nullptr && IsMarker(node->Data())) {
    node = node->Parent();
  }
  auto* folder = dynamic_cast<TPwdFolder*>(NodeItem(node));
  return folder != nullptr && folder->GetBase() == &db ? folder : nullptr;
}

// Shows the application window again (a question must not stand behind a hidden window).
void RestoreApplication() {
  if (Applet() != nullptr) {
    Applet()->SetVisible(true);
    Applet()->SetMinimized(false);
  }
  TMainForm* mf = MainForm();
  if (mf != nullptr && mf->Ui().Form != nullptr) {
    mf->Ui().Form->SetVisible(true);
    mf->Ui().Form->Restore();
  }
}

}  // namespace

void MakeBackup(TPwdBase& db) {
  if (db.FileName().empty() || !FileExists(db.FileName())) {
    return;  // a new database that was never written
  }
  const BackupPlan plan = PlanBackup(db);
  if (!plan.enabled) {
    return;
  }
  try {
    static_cast<void>(MakeBackupCopy(db.FileName(), plan.folder, plan.count, Now()));
  } catch (...) {
    ResetBusy();
    const std::string text = FormatText(LoadResString("Error during backup operation.\r%s"), {});
    ShowError(std::string(TrimAscii(text)), std::current_exception());
  }
}

void SaveDatabase(TPwdBase& db, BackupChoice backup) {
  const uint32_t kept = ShellRunState().LastChangeTick;
  try {
    if (backup == BackupChoice::kWithBackup) {
      MakeBackup(db);
    }
    ForcePrivateFolder(FolderOf(db.FileName()));
    if (TMainForm* mf = MainForm();
        mf != nullptr && mf->Workspace().SaveColumns && mf->Workspace().CurrentFolder != nullptr) {
      // The record list's column layout goes into its folder before the file is written.
      mf->Workspace().SaveColumns(*mf->Workspace().CurrentFolder);
    }
    db.Save();
  } catch (...) {
    // A failed save may have touched the folder too (its temporary file).
    AbsorbOwnChange(kept);
    throw;
  }
  AbsorbOwnChange(kept);
}

bool AskSaveModified(TPwdBase& db) {
  if (!db.IsOpen() || !db.Modified()) {
    return true;
  }
  RestoreApplication();
  const int answer = MsgBox(
      FormatText(LoadResString("The database '%s' was modified.\r\rDo you wish to save changes ?"),
                 {db.Name()}),
      MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES) {
    SaveDatabase(db, BackupChoice::kWithBackup);
    return true;
  }
  return answer == IDNO;
}

bool CloseDatabase(TPwdBase& db) {
  if (TMainForm* mf = MainForm();
      mf != nullptr && !db.ConcurrentWrite() && mf->Workspace().SaveColumns) {
    if (TPwdFolder* folder = SelectedFolderOf(db)) {
      mf->Workspace().SaveColumns(*folder);
    }
  }
  bool result = true;
  if (db.IsOpen() && db.Modified()) {
    if (TMainForm* mf = MainForm(); mf != nullptr && GetSelectedDatabase(mf->Ui().Tree) != &db) {
      // The question concerns the database on view.
      if (gui::TreeNode* node = FindTreeNode(*mf->Ui().Tree, &db)) {
        mf->Ui().Tree->Select(node);
        NotifyTreeSelection(*mf->Ui().Tree);
      }
    }
    result = AskSaveModified(db);
  }
  if (!result) {
    return false;
  }
  // Asked again after the question: the window may have gone meanwhile.
  TMainForm* mf = MainForm();
  if (mf != nullptr) {
    ShowDatabaseNodeClosed(*mf->Ui().Tree, db);
    // The list lets go of the folders before the engine frees them.
    ShowFolderRecords(nullptr, *mf->Ui().RecordList);
    TMainFormWorkspace& workspace = mf->Workspace();
    if (workspace.CurrentDatabase == &db ||
        (workspace.CurrentFolder != nullptr && workspace.CurrentFolder->GetBase() == &db)) {
      workspace.CurrentDatabase = nullptr;
      workspace.CurrentFolder = nullptr;
    }
  }
  db.Close();
  // Read-only or not is decided again when it opens: a closed database is shown without the
  // mark, by this caption and by every fill after it.
  db.SetReadOnly(false);
  if (mf != nullptr) {
    // A namesake keeps its folder's number.
    UpdateDatabaseCaptions(*mf->Ui().Tree);
  }
  if (!FileExists(db.FileName()) && mf != nullptr) {
    // The file went in the meantime: the rescan drops the database from the list and the tree.
    static_cast<void>(RebuildTreeAndList(*mf->Ui().Tree, mf->Ui().RecordList,
                                         {.keep_list_selection = true,
                                          .changed_only = false,
                                          .reset_current = true,
                                          .rescan = true}));
  }
  return true;
}

void CloseDatabaseAndRefresh(TPwdBase* db) {
  if (db == nullptr || !CloseDatabase(*db)) {
    return;
  }
  TMainForm* mf = MainForm();
  if (mf == nullptr) {
    return;
  }
  NotifyTreeSelection(*mf->Ui().Tree);
  mf->Ui().Tree->SetFocus();
  if (mf->Workspace().UpdateStatus) {
    mf->Workspace().UpdateStatus();
  }
}

void SaveDatabaseAndRefresh(TPwdBase* db, BackupChoice backup) {
  if (db == nullptr) {
    db = GetSelectedDatabase(MainForm() != nullptr ? MainForm()->Ui().Tree : nullptr);
  }
  if (db == nullptr) {
    return;
  }
  bool column_moved = false;
  if (MainForm() != nullptr) {
    const std::vector<int> order = MainForm()->Ui().RecordList->ColumnOrder();
    for (size_t i = 0; i < order.size(); ++i) {
      column_moved = column_moved || order[i] != static_cast<int>(i);
    }
  }
  SaveDatabase(*db, backup);
  if (TMainForm* mf = MainForm(); column_moved && mf != nullptr) {
    // The list is built again from the stored layout.
    mf->Workspace().CurrentDatabase = nullptr;
    mf->Workspace().CurrentFolder = nullptr;
    ShowFolderContents(*mf, false);
  }
}

}  // namespace pelorin::shell
