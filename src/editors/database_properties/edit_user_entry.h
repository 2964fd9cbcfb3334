#pragma once

// The "Add...", "Add group..." and "Edit..." of the database properties dialog's users page: the
// user and group editor over the dialog's working users list.

namespace pelorin {

struct TDatabasePropertiesDialog;

// Adds (is_edit false) a user or group, or edits the selected entry of the properties dialog's
// users list; the result reaches the properties dialog through its working list.
void EditUserEntry(TDatabasePropertiesDialog& properties, bool is_edit, bool is_group);

}  // namespace pelorin
