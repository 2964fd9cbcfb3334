/*
 * Defines the shell's entry points for saving, backing up and closing a database; both save
 * functions throw std::logic_error, and the others return at once without touching their argument.
 */
#include "shell/saving/save_database.h"

#include <stdexcept>

namespace pelorin::shell {

// Placeholder bodies until saving and closing are built.
void SaveDatabase(TPwdBase&, BackupChoice) {
  throw std::logic_error("Saving a database is not available yet.");
}
void MakeBackup(TPwdBase&) {}
bool AskSaveModified(TPwdBase&) { return true; }
bool CloseDatabase(TPwdBase&) { return false; }
void CloseDatabaseAndRefresh(TPwdBase*) {}
void SaveDatabaseAndRefresh(TPwdBase*, BackupChoice) {
  throw std::logic_error("Saving a database is not available yet.");
}

}  // namespace pelorin::shell
