#pragma once

// What the other folders call of the workspace of open databases (open, log on, save, lock, reload,
// close), the tree and the record list of the main window, as the editors, the integration and the
// reports call them. Operations are added here as their callers are built; each has a body that
// says the service is missing, so a fake needs to override only what its test uses.

#include <string>
#include <vector>

#include "crypto/exception.h"

namespace pelorin {
class TPwdBase;
}

namespace pelorin::gui {

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // ---- Used by the Options dialog ----
  // Every database found in the database folders, open or not, in list order; none without
  // the shell.
  virtual std::vector<TPwdBase*> DatabaseList() { return {}; }
  // Saves every open, modified database with a backup copy and closes every open database,
  // without asking.
  virtual void CloseAllDatabases() {
    throw Exception("The databases cannot be closed: the application shell is not available.");
  }
  // Reads the options into the program and applies them to the main window; nothing happens
  // when there is no main window.
  virtual void ApplySettings() {}
  // The administrators' file ("RJV.ini" of the first database folder that has one); empty when
  // there is none.
  virtual std::string AdminIniFile() { return {}; }
  // The automatic backup folder in use (the default of the setting "BackupPath"); empty
  // without the shell.
  virtual std::string BackupFolder() { return {}; }
  // ---- end of the Options dialog's operations ----

  // ---- Used by the database properties, users and permissions dialogs ----
  // Takes the lock of `base` (shared databases: its lock file), waiting up to `seconds`; tells
  // the user and returns false when it is refused. Every true result is matched by one
  // UnlockDatabase.
  virtual bool LockDatabase(TPwdBase& base, int seconds, bool force) {
    (void)base;
    (void)seconds;
    (void)force;
    throw Exception("The database cannot be locked: the application shell is not available.");
  }
  virtual void UnlockDatabase(TPwdBase& base) {
    (void)base;
    throw Exception("The database cannot be unlocked: the application shell is not available.");
  }
  // Reads the database again when another program saved it since; true when it did (every
  // item of it was replaced then).
  virtual bool ReloadIfChangedByOthers(TPwdBase& base) {
    (void)base;
    throw Exception("The database cannot be read again: the application shell is not available.");
  }
  // ---- end of the properties, users and permissions dialogs' operations ----
};

}  // namespace pelorin::gui
