#pragma once

#include <string_view>

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

// The logon dialog of a database's users: true when a user is logged on (or when the database
// has a single user and no dialog was needed). `log_action` reports the logon to the action log.
[[nodiscard]] bool LoginDialog(TPwdBase& db, bool log_action);

// Logs on the database user that the program's operating-system account maps to; true on
// success.
[[nodiscard]] bool AutoLogin(TPwdBase& db);

// Whether the session on `db` (nullptr: the database of the main tree's selected node) holds
// every one of the right letters; false when there is no database.
[[nodiscard]] bool CurrentUserHasRight(std::string_view rights, TPwdBase* db);

}  // namespace pelorin::shell
