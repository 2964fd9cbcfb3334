#include "shell/saving/saving_handlers.h"

#include <utility>

#include "database/file/pwd_base.h"
#include "gui/controls/tree_view.h"
#include "platform/text_time/date_time.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/save_database.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/saving/close_all.h"
#include "shell/saving/databases_workspace.h"
#include "shell/settings/apply_settings.h"
#include "shell/timer/main_timer.h"

namespace pelorin::shell {

namespace {

// The database on view, else the one of the selected node.
TPwdBase* CurrentOpenDatabase() {
  TMainForm* mf = MainForm();
  if (mf == nullptr) return nullptr;
  TPwdBase* db = mf->Workspace().CurrentDatabase != nullptr ? mf->Workspace().CurrentDatabase
                                                            : GetSelectedDatabase(mf->Ui().Tree);
  return db != nullptr && db->IsOpen() ? db : nullptr;
}

}  // namespace

void SaveAllCommand(TMainForm&) { SaveAllDatabases(); }

void SaveCommand(TMainForm&) {
  if (TPwdBase* db = CurrentOpenDatabase()) {
    SaveDatabaseAndRefresh(db, BackupChoice::kWithBackup);
  }
}

void CloseCommand(TMainForm&) { CloseDatabaseAndRefresh(CurrentOpenDatabase()); }

void InstallSavingHandlers(MainFormHandlers& h) {
  // The tree's commands change and close databases through this workspace.
  if (CurrentTreeWorkspace() == nullptr) {
    SetTreeWorkspace(&ProgramWorkspace());
  }

  // The tree's own selection events are not followed while the tree is refilled (its tag is set
  // then): a rescan may have freed the database objects its old nodes still name, as when a
  // closed database's file went.
  MainFormHandlers::FormHandler selection = std::move(h.TreeSelectionChange);
  h.TreeSelectionChange = [selection](TMainForm& mf) {
    if (selection && mf.Ui().Tree->Tag() == 0) {
      selection(mf);
    }
  };

  // Leaving the program closes every database, each modified one offered for saving; Cancel
  // keeps the program running.
  auto close_query = std::move(h.CloseQuery);
  h.CloseQuery = [close_query](TMainForm& mf, bool& allow) {
    if (allow && !CloseAllForExit()) {
      allow = false;
    }
    if (close_query) {
      close_query(mf, allow);
    }
  };

  MainFormHandlers::FormHandler init = std::move(h.InitMainForm);
  h.InitMainForm = [init](TMainForm& mf) {
    if (init) {
      init(mf);
    }
    TMainTimerState& state = MainTimerState();
    state = TMainTimerState{};
    state.ExpiryCheckDay = Today();
    ApplySettings(mf);
  };

  MainFormHandlers::FormHandler check_folders = std::move(h.MainTimerTick);
  h.MainTimerTick = [check_folders](TMainForm& mf) { MainTimerTick(mf, check_folders); };
}

}  // namespace pelorin::shell
