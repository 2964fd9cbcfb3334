#pragma once

namespace pelorin::shell {

class TMainForm;
class TreeWorkspace;

// Deletes the item selected in the folder tree after the user confirmed it: a database with its
// file (asked twice), or a folder with everything in it (under the database's lock). Deleting a
// database needs the right "A" on the open database, or a database whose load failed; without
// it the call raises "Access denied." and nothing changes. Afterwards the view follows the new
// selection. Errors are raised for the message loop to show.
void DeleteTreeItem(TMainForm& main_form, TreeWorkspace& workspace);
// The same with the program's workspace (nothing without one).
void DeleteTreeItem(TMainForm& main_form);

}  // namespace pelorin::shell
