#pragma once

#include <functional>

namespace pelorin::shell {

class TMainForm;

// Reads the general options into the program's globals and the main window and applies the
// visible ones: the start-up panel's graphics, the tray icon, the restrictions, the default entry
// of the record list's menu. A change of the options counts as user activity.
void ApplySettings(TMainForm& mf);

// The database folders scanned again (keeping the database objects when `keep_list`), then the
// restrictions applied.
void RefreshDatabasesAndRestrictions(TMainForm& mf, bool keep_list, bool scan_option);

}  // namespace pelorin::shell
