#include "shell/actions/action_states.h"

#include <initializer_list>

namespace pelorin::shell {

namespace {

// The commands of actions that no rule here governs: they keep the state their own code gives
// them, except that one without a body stays disabled.
constexpr std::initializer_list<Command> kUnruled = {
    Command::kNewDatabase,       Command::kRefresh,         Command::kClearClipboard,
    Command::kSmallButtons,      Command::kLargeButtons,    Command::kOptions,
    Command::kPasswordGenerator, Command::kExtractAllFiles, Command::kReadOnlyReason,
    Command::kDebugCopy};

class Rules {
 public:
  explicit Rules(const ActionInputs& in) : in_(in) {}

  ActionStates Compute() {
    const auto& db = in_.db;
    const bool open = db.exists && db.open;
    const bool marker = in_.node == NodeKind::kMarker;
    // A database's node, also when nothing is selected.
    const bool db_node = in_.node == NodeKind::kNone || in_.node == NodeKind::kDatabase;
    const bool writable = open && !db.read_only;
    const bool w = writable && !marker;
    const bool tree = in_.focus == FocusedView::kTree;
    const bool list = in_.focus == FocusedView::kList;
    const auto& item = in_.item;
    const auto& rec = in_.record;
    // The tree item is a database or a folder (the rights on it exist only then).
    const bool item_is_folder_or_db =
        open && (in_.node == NodeKind::kDatabase || in_.node == NodeKind::kFolder);
    const bool item_is_folder = open && in_.node == NodeKind::kFolder;
    const int rows = in_.selected_rows;

    Set(Command::kBackup, db.exists && !in_.disable_backup);

    // The tree's context menu: what applies to an open database, or to a closed one.
    auto& tm = states_.tree_menu_visible;
    for (int i : {2, 3, 6, 7, 8, 9, 10, 11, 12, 13}) tm[static_cast<size_t>(i)] = open;
    tm[4] = open || (db.exists && db.load_failed);
    tm[0] = !open;
    tm[5] = !open;
    tm[1] = db_node && open;

    Set(Command::kUndo, open && db.undo_available);
    Set(Command::kDescriptionPreview, open);
    Set(Command::kChangePassword,
        open && !db.read_only && !db.session_is_first_user && !db.windows_logon);
    Set(Command::kOpen, in_.node != NodeKind::kNone && !open && !db.load_failed);
    Set(Command::kRepair, open && db.right_admin);
    Set(Command::kFullActionLog, open && db.right_admin);
    Set(Command::kClose, open);
    Set(Command::kProperties, open && !marker &&
                                  ((in_.node == NodeKind::kDatabase &&
                                    (!in_.disable_database_properties || db.right_admin)) ||
                                   (in_.node == NodeKind::kFolder && item.modify)));
    Set(Command::kPermissions,
        open && in_.node != NodeKind::kNone && !marker && db.several_users &&
            ((tree && in_.node != NodeKind::kDatabase) || (list && rows > 0)));
    Set(Command::kSynchronize, writable);
    // A database counts as a folder here: the tree deletes and renames either.
    Set(Command::kDelete,
        (writable && !in_.editing_label &&
         ((tree && !marker && item_is_folder_or_db && (item.remove || item.admin)) ||
          (list && rec.exists && rec.remove))) ||
            (db.exists && db.load_failed));
    Set(Command::kCustomizeFields, w && db.right_admin);
    Set(Command::kNewRecord, w && item.insert);
    Set(Command::kNewFolder, w && item.insert);
    Set(Command::kRename, w && item_is_folder_or_db && (item.modify || item.admin));
    Set(Command::kPaste, Rule(Command::kNewFolder) && in_.item_clipboard_filled);
    Set(Command::kCloneRecord, Rule(Command::kNewRecord) && rows > 0);
    Set(Command::kImport, w && item.insert);
    Set(Command::kLogon, open && db.several_users);
    Set(Command::kLogoff,
        Rule(Command::kLogon) && !db.session_is_first_user && db.first_user_enabled);
    Set(Command::kSetupColumns, writable);
    const bool print = open && db.right_print;
    for (Command c :
         {Command::kPrint, Command::kQuickPrint, Command::kPrintPreview, Command::kExport}) {
      Set(c, print);
    }
    const bool copy = tree ? item_is_folder : (list && open && rows > 0);
    Set(Command::kCopy, copy);
    Set(Command::kActionLog, tree ? copy : (open && rows == 1));
    Set(Command::kCut, copy);
    Set(Command::kEditRecord, open && rows == 1);
    // The parent of the attachment entries: a menu item without a command of its own.
    states_.extract_file_enabled =
        Rule(Command::kEditRecord) && rec.exists && rec.has_files && rec.extract;
    states_.locate_record_visible = marker;
    Set(Command::kLocateRecord, Rule(Command::kEditRecord));
    Set(Command::kSave,
        db.exists && db.modified && !in_.editing_label && !db.read_only && !db.concurrent_write);
    Set(Command::kSaveAll, in_.any_database_to_save);
    Set(Command::kRestore, !in_.disable_restore);
    Set(Command::kSearch, in_.any_database_open);
    Set(Command::kSearchAgain, in_.any_database_open);
    Set(Command::kInstallWizard, !in_.disable_removable_wizard);
    Set(Command::kQuickInstall, !in_.disable_removable_wizard);

    for (Command c : kUnruled) {
      if (!Has(c)) {
        Set(c, false);
      }
    }
    // What the rules give, as far as the commands have bodies.
    states_.enabled = rule_ & in_.has_command;

    CopyFields(Rule(Command::kEditRecord));
    states_.post_close = in_.closing && in_.outermost_loop;
    return states_;
  }

 private:
  bool Has(Command c) const { return in_.has_command[static_cast<size_t>(c)]; }
  bool Rule(Command c) const { return rule_[static_cast<size_t>(c)]; }
  void Set(Command c, bool enabled) {
    states_.set.set(static_cast<size_t>(c));
    rule_.set(static_cast<size_t>(c), enabled);
  }

  // Every visible field-copy action: with one record selected, each may copy its field unless
  // that is a password the user may not see.
  void CopyFields(bool one) {
    const bool may_view = one && in_.record.view;
    states_.copy_fields = in_.visible_copy_fields;
    for (int i = 0; i < in_.visible_copy_fields; ++i) {
      const auto index = static_cast<size_t>(i);
      const bool enabled =
          in_.copy_field_has_handler && one && (may_view || !in_.copy_field_is_password[index]);
      states_.copy_field_enabled[index] = enabled;
      if (enabled && states_.copy_button < 0) {
        states_.copy_button = i;
      }
    }
  }

  const ActionInputs& in_;
  ActionStates states_;
  std::bitset<kCommandCount> rule_;
};

}  // namespace

ActionStates ComputeActionStates(const ActionInputs& in) { return Rules(in).Compute(); }

}  // namespace pelorin::shell
