#include "shell/commands/action_log_commands.h"

#include <optional>

#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

// The item whose changes "Action log..." lists: the tree's folder while the tree has the focus,
// else the record of the list's single selected row.
TPwdItem* ActionLogItem(TMainForm& mf) {
  if (mf.Ui().Tree->Focused()) {
    const intptr_t data = GetSelectedTreeItem(*mf.Ui().Tree, true);
    return data == 0 || IsMarker(data) ? nullptr : reinterpret_cast<TPwdItem*>(data);
  }
  TPwdBase* db = GetSelectedDatabase(mf.Ui().Tree);
  const std::vector<int> rows = mf.Ui().RecordList->SelectedRows();
  if (db == nullptr || rows.size() != 1 || rows[0] >= db->Records().Count()) return nullptr;
  return db->Records().GetItem(rows[0]);
}

}  // namespace

void ActionLogCommand(TMainForm& mf) {
  TPwdItem* item = ActionLogItem(mf);
  TPwdBase* db = item != nullptr ? item->GetBase() : nullptr;
  gui::EditorServices* editors = gui::Services().editors;
  if (db == nullptr || !db->IsOpen() || editors == nullptr) return;
  // The database itself is the whole log.
  if (item == db) {
    editors->ShowChangesLog(mf.Ui().Form, *db, std::nullopt);
  } else {
    editors->ShowChangesLog(mf.Ui().Form, *db, item->Guid());
  }
}

void FullActionLogCommand(TMainForm& mf) {
  TPwdBase* db = GetSelectedDatabase(mf.Ui().Tree);
  gui::EditorServices* editors = gui::Services().editors;
  if (db != nullptr && db->IsOpen() && editors != nullptr) {
    editors->ShowChangesLog(mf.Ui().Form, *db, std::nullopt);
  }
}

}  // namespace pelorin::shell
