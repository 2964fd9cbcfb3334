#pragma once

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

enum class BackupChoice : bool { kWithoutBackup = false, kWithBackup = true };

// Saves a database, first making a backup copy when asked. Errors of the save propagate; a
// failed backup is shown and does not stop the save.
void SaveDatabase(TPwdBase& db, BackupChoice backup);
// Copies the database's file into the backup folder and removes the oldest copies.
void MakeBackup(TPwdBase& db);
// Asks whether to save a modified open database; false only when the user chose Cancel.
[[nodiscard]] bool AskSaveModified(TPwdBase& db);
// Closes a database, asking about unsaved changes; false when the user cancelled (the database
// stays open then).
[[nodiscard]] bool CloseDatabase(TPwdBase& db);
// CloseDatabase, then shows the tree's selection again. `db` may be nullptr.
void CloseDatabaseAndRefresh(TPwdBase* db);
// Saves the given database (nullptr: the selected one) and rebuilds the record list when the
// user had moved its columns.
void SaveDatabaseAndRefresh(TPwdBase* db, BackupChoice backup);

}  // namespace pelorin::shell
