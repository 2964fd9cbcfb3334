#pragma once

namespace pelorin::shell {

class TMainForm;

// Rescans the database folders and rebuilds the tree and the record list, keeping the selected
// database, folder and (with keep_list_selection) records.
void RefreshTree(TMainForm& mf, bool keep_list_selection, bool only_if_changed);
// Rebuilds the record list of the selected folder and selects the record that was first
// selected again when it is still there.
void RefreshRecordList(TMainForm& mf);

}  // namespace pelorin::shell
