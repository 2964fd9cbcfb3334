/*
 * Decides which commands are enabled, from a snapshot of the program's state. RuleFacts boils the
 * inputs down to shared facts such as open, writable and focus, and the rules combine these with
 * rights and restrictions into a yes or no. They change nothing and call nothing but each other,
 * so a rule built on another, as PasteRule is on NewFolderRule, follows when that one changes.
 */
#include "shell/actions/action_rules.h"

namespace pelorin::shell {

// Members are initialised in the order the struct declares them: open and marker must stay ahead
// of writable and w, which read them. The inputs are held by reference and must outlive the facts.
RuleFacts::RuleFacts(const ActionInputs& inputs)
    : in(inputs),
      open(inputs.db.exists && inputs.db.open),
      marker(inputs.node == NodeKind::kMarker),
      db_node(inputs.node == NodeKind::kNone || inputs.node == NodeKind::kDatabase),
      writable(open && !inputs.db.read_only),
      w(writable && !marker),
      tree(inputs.focus == FocusedView::kTree),
      list(inputs.focus == FocusedView::kList),
      item_is_folder_or_db(
          open && (inputs.node == NodeKind::kDatabase || inputs.node == NodeKind::kFolder)),
      item_is_folder(open && inputs.node == NodeKind::kFolder),
      rows(inputs.selected_rows) {}

bool BackupRule(const RuleFacts& f) { return f.in.db.exists && !f.in.disable_backup; }
bool UndoRule(const RuleFacts& f) { return f.open && f.in.db.undo_available; }
bool DescriptionPreviewRule(const RuleFacts& f) { return f.open; }
bool ChangePasswordRule(const RuleFacts& f) {
  const auto& db = f.in.db;
  return f.open && !db.read_only && !db.session_is_first_user && !db.windows_logon;
}
bool OpenRule(const RuleFacts& f) {
  return f.in.node != NodeKind::kNone && !f.open && !f.in.db.load_failed;
}
bool RepairRule(const RuleFacts& f) { return f.open && f.in.db.right_admin; }
bool FullActionLogRule(const RuleFacts& f) { return f.open && f.in.db.right_admin; }
bool CloseRule(const RuleFacts& f) { return f.open; }
bool PropertiesRule(const RuleFacts& f) {
  const ActionInputs& in = f.in;
  // With database properties disabled, an administrator still gets them on a database node. A
  // folder asks for the modify right instead, and the restriction does not touch it.
  return f.open && !f.marker &&
         ((in.node == NodeKind::kDatabase &&
           (!in.disable_database_properties || in.db.right_admin)) ||
          (in.node == NodeKind::kFolder && in.item.modify));
}
bool PermissionsRule(const RuleFacts& f) {
  const ActionInputs& in = f.in;
  // Focus picks the object: on a database node the tree gives no, while the list gives yes once a
  // row is selected.
  return f.open && in.node != NodeKind::kNone && !f.marker && in.db.several_users &&
         ((f.tree && in.node != NodeKind::kDatabase) || (f.list && f.rows > 0));
}
bool SynchronizeRule(const RuleFacts& f) { return f.writable; }
// A database counts as a folder here: the tree deletes and renames either.
bool DeleteRule(const RuleFacts& f) {
  const ActionInputs& in = f.in;
  // The load_failed part stands outside the rest, so an unreadable database can be deleted
  // whatever the focus, rights or label editing.
  return (f.writable && !in.editing_label &&
          ((f.tree && !f.marker && f.item_is_folder_or_db && (in.item.remove || in.item.admin)) ||
           (f.list && in.record.exists && in.record.remove))) ||
         (in.db.exists && in.db.load_failed);
}
bool CustomizeFieldsRule(const RuleFacts& f) { return f.w && f.in.db.right_admin; }
bool NewRecordRule(const RuleFacts& f) { return f.w && f.in.item.insert; }
bool NewFolderRule(const RuleFacts& f) { return f.w && f.in.item.insert; }
bool RenameRule(const RuleFacts& f) {
  return f.w && f.item_is_folder_or_db && (f.in.item.modify || f.in.item.admin);
}
bool PasteRule(const RuleFacts& f) { return NewFolderRule(f) && f.in.item_clipboard_filled; }
bool CloneRecordRule(const RuleFacts& f) { return NewRecordRule(f) && f.rows > 0; }
bool ImportRule(const RuleFacts& f) { return f.w && f.in.item.insert; }
bool LogonRule(const RuleFacts& f) { return f.open && f.in.db.several_users; }
bool LogoffRule(const RuleFacts& f) {
  return LogonRule(f) && !f.in.db.session_is_first_user && f.in.db.first_user_enabled;
}
bool SetupColumnsRule(const RuleFacts& f) { return f.writable; }
bool PrintRule(const RuleFacts& f) { return f.open && f.in.db.right_print; }
bool CopyRule(const RuleFacts& f) {
  // A database node cannot be copied from the tree; with the focus in neither view the answer is
  // no.
  return f.tree ? f.item_is_folder : (f.list && f.open && f.rows > 0);
}
// Outside the tree exactly one row is needed, and the list need not have the focus: rows = 2 gives
// no.
bool ActionLogRule(const RuleFacts& f) { return f.tree ? CopyRule(f) : (f.open && f.rows == 1); }
bool EditRecordRule(const RuleFacts& f) { return f.open && f.rows == 1; }
bool LocateRecordRule(const RuleFacts& f) { return EditRecordRule(f); }
bool SaveRule(const RuleFacts& f) {
  const auto& db = f.in.db;
  return db.exists && db.modified && !f.in.editing_label && !db.read_only && !db.concurrent_write;
}
bool SaveAllRule(const RuleFacts& f) { return f.in.any_database_to_save; }
bool RestoreRule(const RuleFacts& f) { return !f.in.disable_restore; }
bool SearchRule(const RuleFacts& f) { return f.in.any_database_open; }
bool RemovableWizardRule(const RuleFacts& f) { return !f.in.disable_removable_wizard; }

}  // namespace pelorin::shell
