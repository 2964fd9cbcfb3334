#pragma once

#include <string_view>

namespace pelorin::gui {
class TreeView;
}
namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

// True while OpenDatabase runs: the action-log client's error box offers "Setup..." only then.
[[nodiscard]] bool OpeningDatabase();

// Opens a database and logs its user on: the caller's password first (without a dialog), then
// the password dialog. True when the database is open and logged on afterwards (also when it was
// open already). `tree` is the tree whose selected node shows the database (nullptr for none);
// `show_expired` adds the "Expired records" node; `need_write` re-offers the logon when the
// session could not change anything; `prompt`, when not empty, is a second line of the message.
[[nodiscard]] bool OpenDatabase(TPwdBase& db, gui::TreeView* tree, bool show_expired,
                                std::string_view password, bool need_write,
                                std::string_view prompt);

// Re-decides and shows an open database's write access on its tree node.
void CheckOpenState(TPwdBase& db, gui::TreeView* tree, bool show_message, bool recheck);

}  // namespace pelorin::shell
