#pragma once

#include <string>

namespace pelorin::shell {

class TMainForm;

// The name with each of / \ : " ? * > < | replaced by "_" (a suggested file name).
std::string MakeSafeFileName(const std::string& name);
// The file's last-write time as the user's date and time text, "" when there is no such file.
std::string FileDateText(const std::string& file_name);

// "Backup...": the current database's file (as last saved) copied to a file the user chooses.
// A shared database is locked meanwhile, so that no other program is in the middle of saving.
void BackupDatabase(TMainForm& main_form);
// "Restore...": a backup file copied over the listed database of the same name (which is closed
// first; when the user keeps it open the command ends without copying) or in as a new database,
// then the tree shows it. A restore over a database takes its lock file meanwhile.
void RestoreDatabase(TMainForm& main_form);

}  // namespace pelorin::shell
