/*
 * Takes a snapshot of what the command rules depend on, so that they can be evaluated without
 * touching the window. GatherActionInputs finds the selected database first, because the node's
 * rights and the record are read only while it is open. It then adds the record, the field-copy
 * actions, focus, the known databases, the window's flags and the installed handlers. Whatever a
 * reader skips keeps the value a new ActionInputs starts with.
 */
#include "shell/actions/gather_action_inputs.h"

#include "database/changes/undo_list.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/users/pwd_users.h"
#include "gui/application/outermost_loop.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/menus_keys/action.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_seams.h"

namespace pelorin::shell {

namespace {

void ReadDatabase(TPwdBase& db, ActionInputs::Database& out) {
  out.exists = true;
  out.open = db.IsOpen();
  out.read_only = db.ReadOnly();
  out.load_failed = db.LoadFailed();
  out.modified = db.Modified();
  out.concurrent_write = db.ConcurrentWrite();
  // Users, undo list and rights are read from an open database only; a closed one supplies just
  // the flags above.
  if (!out.open) {
    return;
  }
  out.undo_available = db.UndoList().Count() > 0;
  const TPwdBaseUsersList& users = db.Users();
  out.several_users = users.Count() > 1;
  // The emptiness test guards GetItem(0).
  out.first_user_enabled = !users.Empty() && users.GetItem(0)->Enabled();
  out.session_is_first_user = db.IsFirstUser();
  out.windows_logon = !db.LoginName().empty();
  out.right_admin = db.HasRight("A", true);
  out.right_print = db.HasRight("P", true);
}

void ReadNode(TMainForm& mf, TPwdBase* db, ActionInputs& in) {
  const gui::TreeNode* node = mf.Ui().Tree->Selected();
  if (node == nullptr) {
    return;
  }
  // Markers are sorted out before the parent test, which would otherwise class them as a database
  // or folder.
  if (IsMarker(node->Data())) {
    in.node = NodeKind::kMarker;
    return;
  }
  in.node = node->Parent() == nullptr ? NodeKind::kDatabase : NodeKind::kFolder;
  TPwdItem* item = NodeItem(node);
  // The node kind is already set at this point, so a closed database still reports what is
  // selected, without any rights.
  if (item == nullptr || db == nullptr || !db->IsOpen()) {
    return;
  }
  in.item.insert = item->HasRight("I", true);
  in.item.modify = item->HasRight("U", true);
  in.item.remove = item->HasRight("D", true);
  in.item.admin = item->HasRight("A", true);
}

// Counts the leading run of visible actions: with 0 to 2 visible, 3 hidden and 4 visible, the
// count is 3 and action 4 is not looked at. Without a record the actions are still counted, so
// that their states can be computed.
void ReadCopyFields(TMainForm& mf, TPwdPassword* record, ActionInputs& in) {
  TPwdFieldsList* fields = nullptr;
  const auto& field_index = WindowSeams().CopyFieldIndex;
  for (gui::Action* action : mf.Ui().actCopyField) {
    if (!action->Visible()) {
      break;
    }
    const int i = in.visible_copy_fields++;
    if (record == nullptr) {
      continue;
    }
    if (fields == nullptr) {
      fields = record->GetFields();
    }
    // The position comes from the installed seam, or else from the action's tag. The range test
    // below keeps a position outside the record's fields from reaching GetItem.
    const auto at = field_index ? field_index(mf, i) : static_cast<int32_t>(action->Tag());
    const TPwdField* field =
        fields != nullptr && at >= 0 && at < fields->Count() ? fields->GetItem(at) : nullptr;
    const auto index = static_cast<size_t>(i);
    in.copy_field_is_password[index] = field != nullptr && field->Kind() == kKindPassword;
  }
}

void ReadDatabaseList(ActionInputs& in) {
  for (const auto& db : DatabaseList()) {
    if (db->IsOpen()) {
      in.any_database_open = true;
    }
    // Only changes that can be written count: a modified database that is read-only or has a
    // concurrent write does not set the flag.
    if (db->Modified() && !db->ReadOnly() && !db->ConcurrentWrite()) {
      in.any_database_to_save = true;
    }
  }
}

}  // namespace

TPwdPassword* SelectedRecord(TMainForm& mf) {
  // The list's tag holds the address of the shown folder as an integer, zero when there is none.
  const auto* folder = reinterpret_cast<TPwdFolder*>(mf.Ui().RecordList->Tag());
  if (folder == nullptr) {
    return nullptr;
  }
  const std::vector<int> rows = mf.Ui().RecordList->SelectedRows();
  TPwdBase* db = folder->GetBase();
  // Row numbers are used directly as positions in the database's Records(), so the list must keep
  // that order. With rows 5 and 7 selected, 6 records give item 5, while 5 records give nullptr.
  if (rows.empty() || db == nullptr || !db->IsOpen() || rows.front() >= db->Records().Count()) {
    return nullptr;
  }
  return dynamic_cast<TPwdPassword*>(db->Records().GetItem(rows.front()));
}

ActionInputs GatherActionInputs(TMainForm& mf) {
  ActionInputs in;
  TPwdBase* db = GetSelectedDatabase(mf.Ui().Tree);
  if (db != nullptr) {
    ReadDatabase(*db, in.db);
  }
  ReadNode(mf, db, in);

  const bool open = db != nullptr && db->IsOpen();
  in.selected_rows = mf.Ui().RecordList->SelectedCount();
  // With several rows selected, the rights of the first row's record stand for the whole
  // selection.
  TPwdPassword* record = open && in.selected_rows > 0 ? SelectedRecord(mf) : nullptr;
  if (record != nullptr) {
    in.record.exists = true;
    in.record.remove = record->HasRight("D", true);
    in.record.view = record->HasRight("V", true);
    in.record.extract = record->HasRight("S", true);
    in.record.has_files = record->HasFiles();
  }
  // Copying needs exactly one row: with three selected, the record above is set but no field is
  // examined.
  ReadCopyFields(mf, in.selected_rows == 1 ? record : nullptr, in);

  in.focus = mf.Ui().Tree->Focused()         ? FocusedView::kTree
             : mf.Ui().RecordList->Focused() ? FocusedView::kList
                                             : FocusedView::kOther;
  in.editing_label = mf.Ui().Tree->Editing();
  const MainFormSeams& seams = WindowSeams();
  // An unset seam counts as an empty clipboard.
  in.item_clipboard_filled = seams.ItemClipboardFilled && seams.ItemClipboardFilled();
  ReadDatabaseList(in);

  in.disable_restore = mf.State().DisableRestore;
  in.disable_backup = mf.State().DisableBackup;
  in.disable_removable_wizard = mf.State().DisableRemWizard;
  in.disable_database_properties = mf.State().DisableDBProps;
  in.closing = mf.State().Closing;
  in.outermost_loop = gui::InOutermostLoop();

  // The rules' results are masked with these bits, so a command without a handler is never
  // computed as enabled.
  for (size_t i = 0; i < kCommandCount; ++i) {
    in.has_command[i] = static_cast<bool>(Handlers().commands[i]);
  }
  in.copy_field_has_handler = static_cast<bool>(Handlers().CopyField);
  return in;
}

}  // namespace pelorin::shell
