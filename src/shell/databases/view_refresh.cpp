/*
 * Rebuilds what the main window shows from the databases: RefreshTree hands tree and list to one
 * shared rebuild with a rescan, while RefreshRecordList refills only the list and puts the
 * selection back.
 */
#include "shell/databases/view_refresh.h"

#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

void RefreshTree(TMainForm& mf, bool keep_list_selection, bool only_if_changed) {
  (void)RebuildTreeAndList(*mf.Ui().Tree, mf.Ui().RecordList,
                           {.keep_list_selection = keep_list_selection,
                            .changed_only = only_if_changed,
                            .reset_current = true,
                            .rescan = true});
}

void RefreshRecordList(TMainForm& mf) {
  BusyScope busy;
  TPwdBase* db = GetSelectedDatabase(mf.Ui().Tree);
  if (db == nullptr || !db->IsOpen()) return;
  gui::ListView& list = *mf.Ui().RecordList;
  TPwdItem* record = nullptr;
  const std::vector<int> rows = list.SelectedRows();
  // The record is remembered by its pointer, since its row may differ after the refill. The row is
  // checked against the count because the list may show more rows than the database holds now.
  if (!rows.empty() && rows.front() < db->Records().Count()) {
    record = db->Records().GetItem(rows.front());
  }
  ShowFolderContents(mf, false);
  if (record == nullptr) return;
  // A negative index means the record is no longer listed; nothing is selected again then.
  const int32_t row = db->Records().IndexOf(record);
  if (row < 0) return;
  list.ClearSelection();
  list.SetSelected(row, true);
  list.SetCurrentRow(row);
  list.EnsureVisible(row);
}

}  // namespace pelorin::shell
