#include "shell/commands/database_folder/delete_records.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/auto_refresh.h"
#include "platform/text_time/text.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/commands/delete_tree_item.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

// What the list shows of one record: the first visible column (in column order) with a text.
std::string RecordDisplayName(TMainForm& mf, int row) {
  const MainFormHandlers& h = Handlers();
  if (!h.GetListItemText) {
    return {};
  }
  for (const int column : mf.Ui().RecordList->ColumnOrder()) {
    std::string text = h.GetListItemText(mf, row, column);
    if (!text.empty()) {
      return text;
    }
  }
  return {};
}

std::string DeleteQuestion(TMainForm& mf, const std::vector<int>& rows) {
  const std::string what = rows.size() == 1 ? "'" + RecordDisplayName(mf, rows.front()) + "'"
                                            : std::to_string(rows.size()) + " records";
  return FormatText("Do you want to delete %s ?", {what});
}

}  // namespace

void DeleteSelectedRecords(TMainForm& mf, TreeWorkspace& workspace) {
  gui::ListView& list = *mf.Ui().RecordList;
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen()) {
    return;
  }
  // The selection is read once (and again only after a reload): a large one is costly to read.
  std::vector<int> rows;
  std::string question;
  {
    BusyScope busy;
    workspace.ReloadIfChangedByOthers(*db);
    rows = list.SelectedRows();
    if (rows.empty()) {
      return;
    }
    question = DeleteQuestion(mf, rows);
  }
  if (MsgBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  BusyScope busy;
  std::string refused;
  std::exception_ptr failure;
  int current = 0;
  {
    DatabaseLockScope lock(workspace, *db);
    if (!lock.Locked()) {
      return;
    }
    if (workspace.ReloadIfChangedByOthers(*db)) {
      rows = list.SelectedRows();
    }
    const intptr_t folder_tag = list.Tag();
    // The list paints nothing while its records are freed.
    list.SetTag(0);
    const std::vector<TPwdPassword*> records = RecordsAtRows(*db, rows);
    current = rows.empty() ? 0 : rows.back() - static_cast<int>(records.size()) + 1;
    // The engine checks "D" on each record as it deletes it and leaves a refused one alone;
    // the loop stops there. Any other failure also keeps (and saves) what was deleted.
    for (TPwdPassword* record : records) {
      try {
        record->Destroy();
      } catch (const Exception& error) {
        if (error.Message() != kAccessDenied) {
          failure = std::current_exception();
        }
        current = db->Records().IndexOf(record);
        refused = error.Message();
        break;
      }
    }
    list.SetTag(folder_tag);
    workspace.SaveIfModified(*db);
  }
  const int count = db->Records().Count();
  list.ClearSelection();
  list.SetRowCount(count);
  current = std::min(current, count - 1);
  if (current >= 0) {
    list.SetCurrentRow(current);
    list.SetSelected(current, true);
    list.EnsureVisible(current);
  }
  list.Invalidate();
  if (failure) {
    std::rethrow_exception(failure);
  }
  if (!refused.empty()) {
    MsgBox(refused, MB_ICONERROR);
  }
  // The description preview follows the new current row.
  if (Handlers().RecordListSelectionChange) {
    Handlers().RecordListSelectionChange(mf);
  }
}

void DeleteCommand(TMainForm& mf, TreeWorkspace& workspace) {
  AutoRefreshHold hold;
  if (mf.Ui().Tree->Focused()) {
    DeleteTreeItem(mf, workspace);
  } else if (mf.Ui().RecordList->Focused()) {
    DeleteSelectedRecords(mf, workspace);
  }
}

}  // namespace pelorin::shell
