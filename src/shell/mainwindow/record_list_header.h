#pragma once

namespace pelorin::shell {

class TMainForm;

// The record list's header: a column the user resized (also by a double click on a divider)
// or moved posts WM_SAVECOLUMNS to the main window, and the folder's sort column carries the
// sort arrow ("up" ascending, "down" descending).
void WatchRecordListHeader(TMainForm& mf);
void ForgetRecordListHeader();
// Puts the arrow on the column of the shown folder's sort field (none without one).
void UpdateSortArrow(TMainForm& mf);

}  // namespace pelorin::shell
