#pragma once

#include <string>
#include <string_view>

#include "platform/text_time/date_time.h"

namespace pelorin {
class TPwdBase;
class TPwdFolder;
class TPwdPassword;
class TzqColumnsList;
}  // namespace pelorin

namespace pelorin::gui {
class ListView;
}

namespace pelorin::shell {

class TMainForm;

// The column definitions of the folder the record list shows; like the list, only the GUI thread
// may touch them.
TzqColumnsList& RecordListColumns();

// Shows the right side for the tree's selected node: the records of an open database's folder
// in the record list, otherwise the start-up panel with the database's name, description and
// links. `from_tree` is set when the tree's own event calls it (ignored while the tree is
// refilled).
void ShowFolderContents(TMainForm& mf, bool from_tree);
// The records lying directly in the folder, as the list's rows; none empties the list.
void ShowFolderRecords(TPwdFolder* folder, gui::ListView& list);
// Sorts the database's collected records as the list shows the folder: by the folder's sort
// column, else its first visible column, keeping the direction.
void SortFolderRecords(TPwdFolder& folder);
// The text of a cell of the record list: the field shown as that visible column, as the
// session may see it. Nothing for a row past the collected records (the records may have been
// collected again since the list learned its count).
std::string GetListItemText(TMainForm& mf, int row, int column);
// The image of a row's first column: the record's icon among the shared images.
int GetListItemImage(TMainForm& mf, int row);
// The record of a row of the list, or nullptr when the row lies outside the records.
TPwdPassword* RecordAtRow(gui::ListView& list, int row);
// Whether the record's "Expires" value is set and earlier than `now` (date and time of day).
bool RecordExpired(TPwdPassword& record, TDateTime now);
// Stores the list's column widths and order into the folder's field definitions.
void SaveColumnLayout(TMainForm& mf, TPwdFolder* folder);

}  // namespace pelorin::shell
