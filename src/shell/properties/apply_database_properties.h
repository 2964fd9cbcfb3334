#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/memory/secure_buffer.h"
#include "shell/databases/save_database.h"

namespace pelorin {
class TPwdBase;
class TPwdBaseUsersList;
}  // namespace pelorin

namespace pelorin::shell {

class TreeWorkspace;

// The option bit of "Skip actions logging on mobile devices" (the others: database/file).
inline constexpr uint32_t kOptionSkipMobileLogging = 32;

// What the password box shows for a password that is kept as it is.
inline constexpr std::string_view kKeptPassword = "******";

// What the user chose in the properties dialog, as it stood after OK.
struct DatabasePropertiesChoice {
  std::string name;
  std::string file_name;  // full path
  // IDYES: move the file to file_name (asked when the place changed and the old file exists).
  int move_answer = 0;
  // As typed; the placeholder "******" keeps the password.
  SecureBuffer password;
  std::string crypt_algorithms;
  bool require_logon = false;
  bool auto_logon = false;
  bool log_changes = false;
  bool concurrent_write = false;
  std::string description;
  uint32_t options = 0;  // the database's option bits (kOption...)
  int32_t backup_copies = 0;
  std::string backup_folder;  // as shown ("%APP%" expanded)
  int32_t inactive_seconds = 0;
  bool log_user_actions = false;
  std::string log_server;
  // The dialog's working copy of the users (it stays the dialog's).
  TPwdBaseUsersList* users = nullptr;
};

// The steps of applying that reach beyond the database object; DefaultPropertiesSteps gives
// the program's, tests replace some.
struct PropertiesSteps {
  // The shared-database protocol: the (forced) lock, the re-read, the unlock.
  TreeWorkspace* workspace = nullptr;
  // Asks about unsaved changes and closes; false when the user cancelled.
  std::function<bool(TPwdBase&)> close_database;
  // The views after the close.
  std::function<void(TPwdBase&)> close_and_refresh;
  // Moves the file; raises on failure (the file is then where it was).
  std::function<void(const std::string& from, const std::string& to)> move_file;
  // The views after the re-open (the database's folders in the tree, the selection shown).
  std::function<void(TPwdBase&)> show_reopened;
  // The database's name changed: its node's caption follows.
  std::function<void(TPwdBase&)> name_changed;
  std::function<void(TPwdBase&, BackupChoice)> save_database;
  // Re-decides the open database's write access.
  std::function<void(TPwdBase&)> check_open_state;
  std::function<void()> update_title;
};
PropertiesSteps DefaultPropertiesSteps();

// Moves a file without replacing one that is there already: a rename within a file system,
// else a copy (created 0600, flushed) and the removal of the old file. Raises the system's
// error; on failure the file stays where it was.
void MoveDatabaseFile(const std::string& from, const std::string& to);

// Whether the working copy of the users differs from the database's: in number or, at some
// position, in name, password digest, rights, description, kind, enabled state, having groups,
// or (for a database group or a user with groups) the members' or groups' GUIDs.
[[nodiscard]] bool UsersDiffer(const TPwdBaseUsersList& copy, const TPwdBaseUsersList& current);

// Applies the choice to the database, in order: the move of the file (closed, moved, opened
// again with the same password and the same session logon; a failed move opens it again from
// the old place and raises), the lock (forced when concurrent write access is being switched
// on; when it is refused nothing else is applied), the re-read with the action-log secrets put
// back, the settings, the options, the users, the logon refreshed, the saves, the unlock; then
// the write-access check (when the database had a password) and the title.
void ApplyDatabaseProperties(TPwdBase& db, const DatabasePropertiesChoice& choice,
                             bool had_password, const PropertiesSteps& steps);

}  // namespace pelorin::shell
