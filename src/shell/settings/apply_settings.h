#pragma once

#include <functional>

#include "shell/databases/database_discovery.h"

namespace pelorin::shell {

class TMainForm;

// Reads the general options into the program's globals and the main window and applies the
// visible ones: the start-up panel's graphics, the tray icon, the restrictions, the default entry
// of the record list's menu. A change of the options counts as user activity.
void ApplySettings(TMainForm& mf);

// The database folders scanned again (keeping the database objects when `keep_list`), then the
// restrictions applied. The open databases that could not be read again go to `failures` when
// given (the caller tells the user once its views are filled again), else the refresh tells.
void RefreshDatabasesAndRestrictions(TMainForm& mf, bool keep_list, bool scan_option,
                                     ReloadFailures* failures = nullptr);

}  // namespace pelorin::shell
