#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// One configured database folder. Policy folders are kept as the policy stores them (expand
// with ExpandAppPath when used); the user's folders are expanded and have no trailing separator.
struct DatabaseFolder {
  std::string path;
  bool fixed_by_policy = false;  // the flag of the list: 1 policy, 0 the user's own
  bool operator==(const DatabaseFolder&) const = default;
};

// The global list: policy folders first (in their numbering), then the user's (in theirs),
// else the single default folder. A plain vector without a lock: the start-up loads it, and the
// Options and properties dialogs, the database scan and the backups read or change it, all on
// the GUI thread; no other thread may touch it.
std::vector<DatabaseFolder>& DatabaseFolders();

// Registry key of the policy folders ("DBFolder1", "DBFolder2", ... as text).
inline constexpr const char kPolicyFoldersKey[] =
    "Software\\Policies\\Brevanta\\Pelorin\\DBLocations";
inline constexpr const char kDefaultDbFileNameTemplate[] = "RJV*.dat";

// Rebuilds DatabaseFolders from the policy folders (HKEY_CURRENT_USER, else
// HKEY_LOCAL_MACHINE), the user's list in section "DBFolders" (unless the policy
// "DisableUserLocations") and, when still empty, DefaultDatabasesFolder.
void LoadDatabaseFolders();
// Writes the user's entries (flag 0) as "Folder1".. in %APP% form and "Count"; entries above
// the new count stay in the store. Nothing is written when the store does not open.
void SaveDatabaseFolders();
// The setting "DefBasesPath" (expanded), else $XDG_DATA_HOME/pelorin/Bases, else the program
// folder's "Bases".
std::string DefaultDatabasesFolder();

// The first free file name for a new database: in `folder`, or when none is given in the first
// folder of DatabaseFolders that exists (else the last one). `name_template` holds one "*"
// that is replaced by 1, 2, 3, ... (literally: "%" and other characters are kept as they are).
// A name is free when nothing of that name exists in the folder (not even an unreadable file or
// a dangling link) and `is_listed` (the known databases, when given) does not claim it.
// Throws pelorin::Exception for a template with more than one "*", with a "/", or when no name
// is free.
std::string NewDatabaseFileName(const std::optional<std::string>& folder,
                                const std::string& name_template = kDefaultDbFileNameTemplate,
                                const std::function<bool(const std::string& path)>& is_listed = {});

// Creates the folder and its missing parents; throws pelorin::Exception with the text
// "Cannot create folder: <path>\r<system message>".
void ForceFolder(const std::string& path);
// The same for a folder of the program's private files (databases, their backups): the folders
// it makes are for the owner alone (0700); a folder that exists keeps its mode.
void ForcePrivateFolder(const std::string& path);

}  // namespace pelorin
