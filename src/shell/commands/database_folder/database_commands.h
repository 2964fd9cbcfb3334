#pragma once

#include <cstdint>

#include "platform/system/guid.h"

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

class TMainForm;
class TreeWorkspace;

// "Create new...": a database named "New database" with every registered cipher, set up by
// the database properties dialog, stored at once in its file (in the first database folder
// when the dialog gave none) and shown as an open database at the end of the tree. Nothing
// when the dialog is cancelled. Returns the new database or nullptr.
TPwdBase* CreateNewDatabase(TMainForm& mf);
// "New Folder": a folder "New folder" (made unique) under the selected node, in inserting state
// until its label edit (started here) ends.
void CreateNewFolder(TMainForm& mf);
// "Properties...": the database properties of a database node, the folder properties of a
// folder node.
void PropertiesCommand(TMainForm& mf, TreeWorkspace& workspace);
void FolderProperties(TMainForm& mf, TreeWorkspace& workspace);
// "Options...": the options dialog opened at `page`; true after OK. Changed database folders
// rebuild the tree and the list with a rescan.
bool OptionsCommand(TMainForm& mf, uint8_t page);
// A click on the record list's column: sorts by its field, inverting the direction when it is
// the sort field already.
void SortByColumn(TMainForm& mf, int column);
// Selects the item with that GUID in the current database: a folder in the tree, a record in
// the list. False when it is not there.
bool LocateItem(TMainForm& mf, const TGuid& guid);
// "Locate record": the selected record's folder in the tree, the record in the list.
void LocateRecordCommand(TMainForm& mf);
// Log off (back to the database's first user) and log on as another user.
void LogoffCommand(TMainForm& mf);
void LogonCommand(TMainForm& mf);
// The window title: "Pelorin", with " - user" while a user other than the first is logged on;
// the log-off action's caption names that user.
void UpdateWindowTitle(TMainForm& mf);

}  // namespace pelorin::shell
