#pragma once

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

// The properties dialog of a database, opened at `page` (0 General ... 4 Backup), and what the
// user changed applied. True when the user pressed OK (also in the read-only view of a user
// who may not administer the database, where nothing is applied); false for Cancel and after
// an error, which is shown.
bool DatabaseProperties(TPwdBase& db, int page);

}  // namespace pelorin::shell
