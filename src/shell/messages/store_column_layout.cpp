/*
 * Decides what happens to the column widths and order that the user set in the record list. The
 * general StoreColumnLayout compares the list with the definitions, then either marks an unshared
 * database as modified or saves a shared one at once under its lock. Its lock, rebuild and save
 * work comes in as steps, which the main-window overload fills from the current workspace.
 */
#include "shell/messages/store_column_layout.h"

#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "gui/application/wait_cursor.h"
#include "gui/columns/column_model.h"
#include "gui/controls/list_view.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/shell_services.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/save_database.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

bool ColumnLayoutDiffers(gui::ListView& list, const TzqColumnsList& columns) {
  const std::vector<int> order = list.ColumnOrder();
  // Counts visible definitions only, because hidden ones have no column in the list. With A
  // visible, B hidden and C visible, C is compared with list column 1.
  int index = 0;
  for (int32_t i = 0; i < columns.Count(); ++i) {
    const TzqColumn& column = *columns.GetItem(i);
    if (!column.Visible) continue;
    if (index >= list.ColumnCount() || list.ColumnWidth(index) != column.Width) return true;
    if (index >= static_cast<int>(order.size()) || order[static_cast<size_t>(index)] != index) {
      return true;
    }
    ++index;
  }
  return false;
}

ColumnLayoutOutcome StoreColumnLayout(gui::ListView& list, TzqColumnsList& columns,
                                      TPwdFolder* folder, const ColumnLayoutSteps& steps) {
  TPwdBase* db = folder != nullptr ? folder->GetBase() : nullptr;
  if (db == nullptr || !db->IsOpen() || db->ReadOnly() ||
      (db->Modified() && !db->ConcurrentWrite())) {
    // A modified database takes the layout with its next save anyway.
    return ColumnLayoutOutcome::kSkipped;
  }
  if (!ColumnLayoutDiffers(list, columns)) {
    return ColumnLayoutOutcome::kUnchanged;
  }
  if (!db->ConcurrentWrite()) {
    db->SetModified(true);
    return ColumnLayoutOutcome::kMarkedModified;
  }
  BusyScope busy;
  AutoRefreshHold no_refresh;
  // A missing lock step counts as a refusal, so a shared database is never saved here without a
  // lock.
  if (!steps.lock || !steps.lock(*db)) {
    columns.BuildListViewColumns(list);  // the user's change is undone
    return ColumnLayoutOutcome::kLockRefused;
  }
  // Created only after the lock was obtained, and releases it on every way out, including an
  // exception from a step. It is destroyed before `no_refresh`, so automatic refreshing is still
  // held while the lock is released.
  struct Unlock {
    const ColumnLayoutSteps& steps;
    TPwdBase& db;
    ~Unlock() {
      if (steps.unlock) steps.unlock(db);
    }
  } unlock{steps, *db};
  if (steps.rebuild_tree_and_list) steps.rebuild_tree_and_list();
  if (steps.save_and_refresh) steps.save_and_refresh(*db);
  return ColumnLayoutOutcome::kSaved;
}

ColumnLayoutOutcome StoreColumnLayout(TMainForm& mf, TPwdFolder* folder) {
  if (mf.Ui().RecordList == nullptr) {
    return ColumnLayoutOutcome::kSkipped;
  }
  ColumnLayoutSteps steps;
  steps.lock = [](TPwdBase& db) {
    // The workspace is fetched when the step runs, not when it is set up; having none is treated
    // like a refused lock.
    TreeWorkspace* workspace = CurrentTreeWorkspace();
    return workspace != nullptr && workspace->LockDatabase(db, gui::kLockWaitSeconds, false);
  };
  steps.unlock = [](TPwdBase& db) {
    if (TreeWorkspace* workspace = CurrentTreeWorkspace()) workspace->UnlockDatabase(db);
  };
  steps.rebuild_tree_and_list = [&mf] {
    (void)RebuildTreeAndList(*mf.Ui().Tree, mf.Ui().RecordList,
                             {.keep_list_selection = true,
                              .changed_only = true,
                              .reset_current = false,
                              .rescan = true});
  };
  steps.save_and_refresh = [](TPwdBase& db) {
    SaveDatabaseAndRefresh(&db, BackupChoice::kWithoutBackup);
  };
  return StoreColumnLayout(*mf.Ui().RecordList, RecordListColumns(), folder, steps);
}

}  // namespace pelorin::shell
