#pragma once

#include <string>

namespace pelorin {

// The database file-name template in force: the policy, else the setting, else "RJV*.dat".
std::string DbFileNameTemplate();

// True when another process holds the database file: it has the file open for writing (the
// share lock of an open database) or holds its lock file (".lock" beside it). On Linux such a
// file could still be renamed under it; it must not be.
bool DatabaseHeldByOthers(const std::string& file_name);

// After a change of the file-name template: closes every open database (saving a modified one
// with its backup) and gives each database of the list the first free name under the template
// in force, in its own folder. A database that another process holds, or whose file cannot be
// renamed, keeps its name without a message.
void RenameDatabaseFiles();

}  // namespace pelorin
