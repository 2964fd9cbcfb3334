#include "shell/saving/close_all.h"

#include <algorithm>
#include <vector>

#include "database/file/pwd_base.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/save_database.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

// The databases of the list as they stand now: closing one may rebuild the list (a database
// whose file went is dropped), so each is looked for again before it is used.
std::vector<TPwdBase*> ListedDatabases() {
  std::vector<TPwdBase*> bases;
  for (const auto& db : DatabaseList()) {
    bases.push_back(db.get());
  }
  return bases;
}

bool StillListed(const TPwdBase* db) {
  const TDatabaseList& list = DatabaseList();
  return std::any_of(list.begin(), list.end(), [db](const auto& d) { return d.get() == db; });
}

void ShowCaughtError() {
  ResetBusy();
  ShowError(std::string(), std::current_exception());
}

}  // namespace

void SaveAllDatabases() {
  for (TPwdBase* db : ListedDatabases()) {
    if (!StillListed(db) || !db->IsOpen() || !db->Modified()) {
      continue;
    }
    try {
      SaveDatabase(*db, BackupChoice::kWithBackup);
    } catch (...) {
      ShowCaughtError();
    }
  }
}

void CloseAllDatabases() {
  for (TPwdBase* db : ListedDatabases()) {
    if (!StillListed(db) || !db->IsOpen()) {
      continue;
    }
    try {
      if (db->Modified()) {
        SaveDatabase(*db, BackupChoice::kWithBackup);
      }
      CloseDatabaseAndRefresh(db);
    } catch (...) {
      ShowCaughtError();
    }
  }
}

bool CloseAllForExit() {
  for (TPwdBase* db : ListedDatabases()) {
    if (StillListed(db) && !CloseDatabase(*db)) {
      if (TMainForm* mf = MainForm()) {
        ShowFolderContents(*mf, false);
      }
      return false;
    }
  }
  return true;
}

}  // namespace pelorin::shell
