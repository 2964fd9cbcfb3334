/*
 * Watches the main window's record list header and keeps its sort arrow in step with the folder
 * shown. A single module-wide pointer to the watch links the functions: until it is set, and after
 * it is forgotten, updating the arrow does nothing. The pointer doesn't own the watch, so it must
 * be dropped before the list goes.
 */
#include "shell/mainwindow/record_list_header.h"

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "gui/controls/list_view.h"
#include "gui/controls/list_view_header_watch.h"
#include "gui/forms/form.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_messages.h"

namespace pelorin::shell {

namespace {

// The watch of the main window's list (owned by the list).
gui::ListViewHeaderWatch* header_watch = nullptr;

}  // namespace

void WatchRecordListHeader(TMainForm& mf) {
  if (mf.Ui().RecordList == nullptr || mf.Ui().Form == nullptr) return;
  gui::Form* form = mf.Ui().Form;
  header_watch = gui::WatchListViewHeader(
      *mf.Ui().RecordList, [form] { form->PostMessage(main_form_message::kSaveColumns); });
}

void ForgetRecordListHeader() { header_watch = nullptr; }

void UpdateSortArrow(TMainForm& mf) {
  if (header_watch == nullptr) return;
  int column = -1;
  bool descending = false;
  TPwdFolder* folder = mf.Workspace().CurrentFolder;
  if (folder != nullptr && folder->GetBase() != nullptr && folder->GetBase()->IsOpen()) {
    const int32_t sort = folder->GetSortColumn();
    descending = folder->GetSortDescending();
    TPwdFieldsList& fields = *folder->GetFields();
    // Finds the sort field's position among the visible columns: with visible ids 5, 9, 2 and sort
    // 9, column becomes 1. A sort field that isn't visible leaves -1.
    for (int32_t i = 0; sort != -1; ++i) {
      const TPwdField* field = fields.GetVisibleColumn(i);
      if (field == nullptr) break;
      if (field->Id() == sort) {
        column = i;
        break;
      }
    }
  }
  header_watch->SetSortArrow(column, descending);
}

}  // namespace pelorin::shell
