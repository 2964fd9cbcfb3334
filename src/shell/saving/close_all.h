#pragma once

namespace pelorin::shell {

// Every database of the list that is modified is saved with a backup copy; a failure is shown
// and the others are still saved.
void SaveAllDatabases();
// Every open database is closed without questions, a modified one saved with a backup copy
// first; a failure is shown and the others are still closed.
void CloseAllDatabases();
// Every database is closed with the usual question about unsaved changes; false at the first
// Cancel (the databases after it stay open).
[[nodiscard]] bool CloseAllForExit();

}  // namespace pelorin::shell
