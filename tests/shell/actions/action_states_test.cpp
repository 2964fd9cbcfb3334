// The rules of the main window's command states, from their inputs: a table over the database
// (open, writable, shared, unreadable), the rights, the selected node (database, folder,
// marker), the selected rows, the focus and the item clipboard; then the apply step, which
// passes on only what differs.
#include "shell/actions/action_states.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/actions/apply_action_states.h"

namespace pelorin::shell {
namespace {

// An open, writable database of one user with every right, its folder selected in the focused
// tree, the list empty, every command with a body.
ActionInputs OpenFolder() {
  // Fields not named here keep their defaults, and the cases lean on that: modified_writable sets
  // only db.modified and expects Save to come on, so read_only and concurrent_write have to start
  // out false. A value changed here shifts many cases at once.
  ActionInputs in;
  in.db.exists = true;
  in.db.open = true;
  in.db.session_is_first_user = true;
  in.db.first_user_enabled = true;
  in.db.right_admin = true;
  in.db.right_print = true;
  in.node = NodeKind::kFolder;
  in.item = {true, true, true, true};
  in.focus = FocusedView::kTree;
  in.any_database_open = true;
  in.outermost_loop = true;
  // A command whose bit is clear comes out disabled whatever its rule says, so the bits are set to
  // let the rules alone decide.
  in.has_command.set();
  in.copy_field_has_handler = true;
  return in;
}

// The same database with one record selected in the focused list.
ActionInputs OneRecord() {
  // The node stays the folder and its item rights stay full. A case that takes a right from the
  // record therefore shows that the record's right counts, not the node's.
  ActionInputs in = OpenFolder();
  in.focus = FocusedView::kList;
  in.selected_rows = 1;
  // The one false is has_files: the record has no attachments, so Extract File stays off until a
  // test sets it.
  in.record = {true, true, true, true, false};
  return in;
}

// inputs is a function so that a case can start from OpenFolder or OneRecord and change only the
// fields it is about. enabled lists just the commands of interest; a command left out of the list
// is not checked for that case.
struct Case {
  std::string name;
  std::function<ActionInputs()> inputs;
  std::vector<std::pair<Command, bool>> enabled;
};

// The enum value as a number, for failure messages; look it up in the declaration of Command.
std::string Name(Command c) { return std::to_string(static_cast<int>(c)); }

class ActionStatesTableTest : public ::testing::TestWithParam<Case> {};

// Two things are checked per command: that the rules gave it a state at all, and that the state is
// the expected one. Without the first check, a command the rules had left alone could pass for one
// they turned off.
TEST_P(ActionStatesTableTest, FollowTheRules) {
  const ActionStates states = ComputeActionStates(GetParam().inputs());
  for (const auto& [command, enabled] : GetParam().enabled) {
    EXPECT_TRUE(states.set[static_cast<size_t>(command)]) << "command " << Name(command);
    EXPECT_EQ(states.Enabled(command), enabled) << "command " << Name(command);
  }
}

using C = Command;

// Many cases differ from a neighbour or from folder_with_every_right in a single input, so the
// pair shows what that input does. Keep the partner in mind when changing one of them.
const Case kCases[] = {
    {"nothing_selected",
     [] {
       // No database exists here, yet the command bits are set, so what is off is off by rule.
       // Restore and the install wizard stay on because they need no selected database.
       ActionInputs in;
       in.has_command.set();
       return in;
     },
     {{C::kOpen, false},
      {C::kClose, false},
      {C::kDelete, false},
      {C::kBackup, false},
      {C::kSave, false},
      {C::kSearch, false},
      {C::kRestore, true},
      {C::kInstallWizard, true}}},
    {"closed_readable_database",
     [] {
       ActionInputs in;
       // exists without open is a closed database: it can be opened or backed up as it stands, but
       // Delete waits until it is open.
       in.db.exists = true;
       in.node = NodeKind::kDatabase;
       in.has_command.set();
       return in;
     },
     {{C::kOpen, true},
      {C::kBackup, true},
      {C::kClose, false},
      {C::kDelete, false},
      {C::kProperties, false},
      {C::kNewRecord, false}}},
    {"unreadable_database",
     [] {
       ActionInputs in;
       in.db.exists = true;
       // Against the case above, load_failed alone turns Open off and Delete on, so a database
       // that cannot be read can still be removed; Backup is unaffected.
       in.db.load_failed = true;
       in.node = NodeKind::kDatabase;
       in.has_command.set();
       return in;
     },
     {{C::kOpen, false}, {C::kDelete, true}, {C::kBackup, true}}},
    {"folder_with_every_right",
     OpenFolder,
     {{C::kNewFolder, true},    {C::kNewRecord, true},
      {C::kImport, true},       {C::kRename, true},
      {C::kDelete, true},       {C::kProperties, true},
      {C::kCopy, true},         {C::kCut, true},
      {C::kActionLog, true},    {C::kCustomizeFields, true},
      {C::kClose, true},        {C::kOpen, false},
      {C::kEditRecord, false},  {C::kPaste, false},
      {C::kPermissions, false}, {C::kLogon, false},
      {C::kSave, false},        {C::kSynchronize, true},
      {C::kSetupColumns, true}, {C::kPrint, true},
      {C::kExport, true},       {C::kChangePassword, false}}},
    {"folder_without_insert_right",
     [] {
       ActionInputs in = OpenFolder();
       in.item.insert = false;
       // An empty clipboard would turn Paste off by itself, as in folder_with_every_right. It is
       // filled here so that the missing insert right is what decides.
       in.item_clipboard_filled = true;
       in.selected_rows = 1;
       return in;
     },
     {{C::kNewFolder, false},
      {C::kNewRecord, false},
      {C::kImport, false},
      {C::kPaste, false},
      {C::kCloneRecord, false}}},
    {"folder_without_delete_or_admin_right",
     [] {
       ActionInputs in = OpenFolder();
       in.item.remove = false;
       in.item.admin = false;
       in.item.modify = false;
       return in;
     },
     {{C::kDelete, false}, {C::kRename, false}, {C::kProperties, false}}},
    {"database_node_deleted_and_renamed_with_admin_right",
     [] {
       ActionInputs in = OpenFolder();
       in.node = NodeKind::kDatabase;
       // The rights are given by position, and as they are plain bools a reordering of the
       // struct's members would still compile. Only the admin right is left, and on the database
       // node that is enough for Delete and Rename; db.right_admin also stays true from
       // OpenFolder.
       in.item = {false, false, false, true};
       return in;
     },
     {{C::kDelete, true},
      {C::kRename, true},
      {C::kCopy, false},
      {C::kCut, false},
      {C::kActionLog, false}}},
    {"paste_with_items_in_the_clipboard",
     [] {
       ActionInputs in = OpenFolder();
       in.item_clipboard_filled = true;
       return in;
     },
     {{C::kPaste, true}}},
    {"expired_records_node_one_row",
     [] {
       ActionInputs in = OneRecord();
       // Under the marker node the commands that act on a folder go off, while Edit Record still
       // follows the selected row and Synchronize the database.
       in.node = NodeKind::kMarker;
       return in;
     },
     {{C::kLocateRecord, true},
      {C::kEditRecord, true},
      {C::kNewRecord, false},
      {C::kNewFolder, false},
      {C::kImport, false},
      {C::kProperties, false},
      {C::kCustomizeFields, false},
      {C::kRename, false},
      {C::kSynchronize, true}}},
    {"expired_records_node_two_rows",
     [] {
       ActionInputs in = OneRecord();
       in.node = NodeKind::kMarker;
       // Locate Record and Edit Record need exactly one row, so a second one turns both off.
       in.selected_rows = 2;
       return in;
     },
     {{C::kLocateRecord, false}, {C::kEditRecord, false}}},
    {"two_rows_in_the_focused_list",
     [] {
       ActionInputs in = OneRecord();
       // Clone, Copy, Cut and Delete accept several rows; Edit Record and the action log take a
       // single one.
       in.selected_rows = 2;
       return in;
     },
     {{C::kEditRecord, false},
      {C::kCloneRecord, true},
      {C::kCopy, true},
      {C::kCut, true},
      {C::kActionLog, false},
      {C::kDelete, true}}},
    {"record_without_delete_right",
     [] {
       ActionInputs in = OneRecord();
       // item.remove is still true, so this shows that with the list focused Delete asks the
       // record's right and not the folder's.
       in.record.remove = false;
       return in;
     },
     {{C::kDelete, false}, {C::kEditRecord, true}}},
    {"record_with_attachments_and_extract_right",
     [] {
       ActionInputs in = OneRecord();
       in.record.has_files = true;
       return in;
     },
     {{C::kEditRecord, true}}},
    {"no_view_focused",
     [] {
       ActionInputs in = OneRecord();
       // Copy, Cut and Delete take their object from the focused view, so with neither view
       // focused they have none, although a row is still selected. The action log needs only the
       // row. Permissions is off in the one-user folder case as well.
       in.focus = FocusedView::kOther;
       return in;
     },
     {{C::kCopy, false},
      {C::kCut, false},
      {C::kDelete, false},
      {C::kActionLog, true},
      {C::kPermissions, false}}},
    {"read_only_modified",
     [] {
       ActionInputs in = OpenFolder();
       in.db.read_only = true;
       // modified is set so that Save would be on in a writable database; read_only overrides it.
       // Commands that do not write, such as Print and Close, stay on.
       in.db.modified = true;
       return in;
     },
     {{C::kSave, false},
      {C::kNewRecord, false},
      {C::kSynchronize, false},
      {C::kSetupColumns, false},
      {C::kDelete, false},
      {C::kChangePassword, false},
      {C::kPrint, true},
      {C::kClose, true}}},
    {"shared_modified",
     [] {
       ActionInputs in = OpenFolder();
       // Compare modified_writable below: with the same unsaved changes, concurrent_write alone
       // turns Save off.
       in.db.concurrent_write = true;
       in.db.modified = true;
       return in;
     },
     {{C::kSave, false}}},
    {"modified_writable",
     [] {
       ActionInputs in = OpenFolder();
       in.db.modified = true;
       return in;
     },
     {{C::kSave, true}}},
    {"modified_while_a_label_is_edited",
     [] {
       ActionInputs in = OpenFolder();
       in.db.modified = true;
       // Save is on for this modified database and Delete is on for this folder without the edit,
       // so the label edit alone turns both off.
       in.editing_label = true;
       return in;
     },
     {{C::kSave, false}, {C::kDelete, false}}},
    {"save_all_and_search_over_the_list",
     [] {
       ActionInputs in;
       in.any_database_to_save = true;
       // No database is selected, but one is open somewhere. Save All and the searches go by these
       // two flags, whereas Save needs a selected database and stays off.
       in.any_database_open = true;
       in.has_command.set();
       return in;
     },
     {{C::kSaveAll, true}, {C::kSearch, true}, {C::kSearchAgain, true}, {C::kSave, false}}},
    {"several_users_second_user_by_password",
     [] {
       ActionInputs in = OpenFolder();
       in.db.several_users = true;
       in.db.session_is_first_user = false;
       return in;
     },
     {{C::kLogon, true}, {C::kLogoff, true}, {C::kChangePassword, true}, {C::kPermissions, true}}},
    {"several_users_windows_logon_first_user_disabled",
     [] {
       ActionInputs in = OpenFolder();
       in.db.several_users = true;
       in.db.session_is_first_user = false;
       // Two flags differ from the case above, windows_logon and first_user_enabled. Together they
       // turn off Change Password and Log Off, while Logon stays on.
       in.db.windows_logon = true;
       in.db.first_user_enabled = false;
       return in;
     },
     {{C::kChangePassword, false}, {C::kLogoff, false}, {C::kLogon, true}}},
    {"several_users_first_user",
     [] {
       ActionInputs in = OpenFolder();
       // session_is_first_user is still true from OpenFolder, and for that user Log Off and Change
       // Password are off even with several users.
       in.db.several_users = true;
       return in;
     },
     {{C::kLogoff, false}, {C::kChangePassword, false}}},
    {"permissions_of_the_database_node",
     [] {
       ActionInputs in = OpenFolder();
       in.db.several_users = true;
       in.node = NodeKind::kDatabase;
       return in;
     },
     {{C::kPermissions, false}}},
    {"permissions_of_selected_rows",
     [] {
       ActionInputs in = OneRecord();
       in.db.several_users = true;
       // The node is the database, as in the case above where Permissions is off, but the focused
       // list has a row selected, so the command applies to the record and comes on.
       in.node = NodeKind::kDatabase;
       return in;
     },
     {{C::kPermissions, true}}},
    {"properties_of_the_database_restricted",
     [] {
       ActionInputs in = OpenFolder();
       in.node = NodeKind::kDatabase;
       in.db.right_admin = false;
       in.disable_database_properties = true;
       return in;
     },
     {{C::kProperties, false},
      {C::kRepair, false},
      {C::kFullActionLog, false},
      {C::kCustomizeFields, false}}},
    {"database_properties_restricted_for_an_admin",
     [] {
       ActionInputs in = OpenFolder();
       in.node = NodeKind::kDatabase;
       // The same restriction as above, but db.right_admin is still true: Properties stays on, so
       // the restriction binds only a user without that right.
       in.disable_database_properties = true;
       return in;
     },
     {{C::kProperties, true}, {C::kRepair, true}}},
    {"undo_with_entries",
     [] {
       ActionInputs in = OpenFolder();
       in.db.undo_available = true;
       return in;
     },
     {{C::kUndo, true}, {C::kDescriptionPreview, true}}},
    {"without_print_right",
     [] {
       ActionInputs in = OpenFolder();
       // Export goes off along with the print commands: it follows the print right too.
       in.db.right_print = false;
       return in;
     },
     {{C::kPrint, false}, {C::kQuickPrint, false}, {C::kPrintPreview, false}, {C::kExport, false}}},
    {"restrictions",
     [] {
       ActionInputs in = OpenFolder();
       in.disable_backup = true;
       in.disable_restore = true;
       // One restriction covers two commands, Install Wizard and Quick Install, so three flags
       // turn four commands off.
       in.disable_removable_wizard = true;
       return in;
     },
     {{C::kBackup, false},
      {C::kRestore, false},
      {C::kInstallWizard, false},
      {C::kQuickInstall, false}}},
    {"commands_without_a_body",
     [] {
       ActionInputs in = OpenFolder();
       in.has_command.reset(static_cast<size_t>(C::kNewFolder));
       in.has_command.reset(static_cast<size_t>(C::kOptions));
       in.item_clipboard_filled = true;
       return in;
     },
     // Paste follows the rule of New Folder, not whether New Folder has a body.
     {{C::kNewFolder, false}, {C::kOptions, false}, {C::kPaste, true}}},
};

// The case name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Inputs, ActionStatesTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return param_info.param.name; });

// A clear bit in set means the rules give the command no state. Refresh without a body gets its
// bit set and is disabled; the commands in the loop have bodies, so their bits stay clear.
TEST(ActionStatesTest, CommandsOfTheirOwnKeepTheirStateWhileTheyHaveABody) {
  ActionInputs in = OpenFolder();
  in.has_command.reset(static_cast<size_t>(C::kRefresh));
  const ActionStates states = ComputeActionStates(in);
  EXPECT_TRUE(states.set[static_cast<size_t>(C::kRefresh)]);
  EXPECT_FALSE(states.Enabled(C::kRefresh));
  for (C c : {C::kNewDatabase, C::kClearClipboard, C::kSmallButtons, C::kOptions,
              C::kPasswordGenerator, C::kDebugCopy}) {
    EXPECT_FALSE(states.set[static_cast<size_t>(c)]) << Name(c);
  }
}

TEST(ActionStatesTest, TheTreeMenuShowsWhatAppliesToTheNode) {
  using Items = std::array<bool, kTreeMenuItemCount>;
  // Open database, its own node: everything but "Open" and "Backup".
  ActionInputs in = OpenFolder();
  in.node = NodeKind::kDatabase;
  // By position, 0 is Open, 1 is Close, 4 is Delete and 5 is Backup. std::array fills missing
  // initialisers with false, so an item added at the end of the menu would be expected hidden
  // until this list is extended.
  EXPECT_EQ(ComputeActionStates(in).tree_menu_visible,
            (Items{false, true, true, true, true, false, true, true, true, true, true, true, true,
                   true}));
  // A folder of it: "Close" goes too.
  in.node = NodeKind::kFolder;
  EXPECT_FALSE(ComputeActionStates(in).tree_menu_visible[1]);
  // Closed: "Open" and "Backup" only; an unreadable one adds "Delete".
  ActionInputs closed;
  // has_command is not filled in here: which items show depends on the database and the node, not
  // on whether the commands have bodies.
  closed.db.exists = true;
  closed.node = NodeKind::kDatabase;
  EXPECT_EQ(ComputeActionStates(closed).tree_menu_visible,
            (Items{true, false, false, false, false, true, false, false, false, false, false, false,
                   false, false}));
  closed.db.load_failed = true;
  EXPECT_TRUE(ComputeActionStates(closed).tree_menu_visible[4]);
}

TEST(ActionStatesTest, LocateRecordShowsOnlyForTheMarkerNode) {
  ActionInputs in = OneRecord();
  // Visibility goes by the node alone here, as the selected row is the same both times; whether
  // the command is enabled is a separate state that follows the row count.
  EXPECT_FALSE(ComputeActionStates(in).locate_record_visible);
  in.node = NodeKind::kMarker;
  EXPECT_TRUE(ComputeActionStates(in).locate_record_visible);
}

TEST(ActionStatesTest, ExtractFileNeedsOneRecordWithFilesAndTheExtractRight) {
  ActionInputs in = OneRecord();
  EXPECT_FALSE(ComputeActionStates(in).extract_file_enabled);  // no attachments
  in.record.has_files = true;
  EXPECT_TRUE(ComputeActionStates(in).extract_file_enabled);
  in.record.extract = false;
  EXPECT_FALSE(ComputeActionStates(in).extract_file_enabled);
  // The right is given back first, so that the second row is the only reason left for the state to
  // be off.
  in.record.extract = true;
  in.selected_rows = 2;
  EXPECT_FALSE(ComputeActionStates(in).extract_file_enabled);
}

TEST(ActionStatesTest, PasswordFieldsNeedTheViewRightAndTheButtonRunsTheFirstEnabledCopy) {
  ActionInputs in = OneRecord();
  in.visible_copy_fields = 3;
  in.copy_field_is_password = {true, false, true};
  ActionStates states = ComputeActionStates(in);
  EXPECT_EQ(states.copy_fields, 3);
  EXPECT_EQ(states.copy_field_enabled[0], true);
  EXPECT_EQ(states.copy_field_enabled[2], true);
  EXPECT_EQ(states.copy_button, 0);

  // Fields 0 and 2 are passwords and go off without the view right. Field 1 is not, so it stays
  // on, and the button moves from 0 to 1, the first copy still enabled.
  in.record.view = false;
  states = ComputeActionStates(in);
  EXPECT_FALSE(states.copy_field_enabled[0]);
  EXPECT_TRUE(states.copy_field_enabled[1]);
  EXPECT_FALSE(states.copy_field_enabled[2]);
  EXPECT_EQ(states.copy_button, 1);

  // Two rows, or no handler for the copy: none, and the button has nothing to run.
  in.record.view = true;
  in.selected_rows = 2;
  states = ComputeActionStates(in);
  EXPECT_FALSE(states.copy_field_enabled[1]);
  EXPECT_EQ(states.copy_button, -1);
  in.selected_rows = 1;
  in.copy_field_has_handler = false;
  EXPECT_EQ(ComputeActionStates(in).copy_button, -1);
}

TEST(ActionStatesTest, TheCloseIsRepeatedOnlyFromTheOutermostLoop) {
  ActionInputs in = OpenFolder();
  EXPECT_FALSE(ComputeActionStates(in).post_close);
  in.closing = true;
  EXPECT_TRUE(ComputeActionStates(in).post_close);
  // closing is still true, so the loop flag alone holds the close back.
  in.outermost_loop = false;  // inside a dialog's loop
  EXPECT_FALSE(ComputeActionStates(in).post_close);
}

TEST(ActionStatesTest, TheResultDependsOnTheInputsAlone) {
  const ActionInputs in = OneRecord();
  // Compares whole results, so anything carried over from the first call to the second would show
  // up here.
  EXPECT_EQ(ComputeActionStates(in), ComputeActionStates(in));
}

// A stand-in for the window that counts every setter call.
class CountingTarget : public ActionStateTarget {
 public:
  // The getters return what the setters last stored, so a second apply compares against the
  // outcome of the first.
  bool ActionEnabled(Command c) const override { return enabled_[static_cast<size_t>(c)]; }
  void SetActionEnabled(Command c, bool e) override {
    enabled_[static_cast<size_t>(c)] = e;
    ++calls;
  }
  bool LocateRecordVisible() const override { return locate_; }
  void SetLocateRecordVisible(bool v) override {
    locate_ = v;
    ++calls;
  }
  bool ExtractFileEnabled() const override { return extract_; }
  void SetExtractFileEnabled(bool e) override {
    extract_ = e;
    ++calls;
  }
  bool TreeMenuItemVisible(int i) const override { return tree_[static_cast<size_t>(i)]; }
  void SetTreeMenuItemVisible(int i, bool v) override {
    tree_[static_cast<size_t>(i)] = v;
    ++calls;
  }
  bool CopyFieldEnabled(int i) const override { return copy_[static_cast<size_t>(i)]; }
  void SetCopyFieldEnabled(int i, bool e) override {
    copy_[static_cast<size_t>(i)] = e;
    ++calls;
  }
  int CopyButton() const override { return button_; }
  std::string CopyButtonCaption() const override { return button_caption_; }
  std::string CopyFieldCaption(int i) const override { return captions[static_cast<size_t>(i)]; }
  void SetCopyButton(int i) override {
    button_ = i;
    // The caption is copied at this moment, while CopyFieldCaption reads captions afresh. Changing
    // captions later leaves the button with an old text, which the caption test depends on. With
    // -1 nothing may be indexed, so the caption is empty.
    button_caption_ = i >= 0 ? captions[static_cast<size_t>(i)] : "";
    ++calls;
    ++button_calls;
  }
  // Counted apart from calls, since posting a close changes no stored state.
  void PostClose() override { ++closes; }

  // The tests set the counters back to 0 between applies. A SetCopyButton call adds to both calls
  // and button_calls.
  int calls = 0;
  int button_calls = 0;
  int closes = 0;
  std::array<std::string, kFieldCopyActions> captions{"Copy Title", "Copy Password"};

 private:
  // The target starts with everything off and no copy button, so a first apply passes on just the
  // states that are on.
  std::array<bool, kCommandCount> enabled_{};
  std::array<bool, kTreeMenuItemCount> tree_{};
  std::array<bool, kFieldCopyActions> copy_{};
  bool locate_ = false;
  bool extract_ = false;
  int button_ = -1;
  std::string button_caption_;
};

TEST(ApplyActionStatesTest, PassesOnOnlyWhatDiffers) {
  CountingTarget target;
  ActionInputs in = OneRecord();
  in.visible_copy_fields = 2;
  ApplyActionStates(ComputeActionStates(in), target);
  // Only a lower bound, because the exact number moves with the rules. The counts below are exact,
  // as they depend on a few states only.
  EXPECT_GT(target.calls, 20);
  EXPECT_EQ(target.button_calls, 1);
  EXPECT_EQ(target.CopyButton(), 0);

  // Nothing changed: nothing is touched.
  target.calls = 0;
  ApplyActionStates(ComputeActionStates(in), target);
  EXPECT_EQ(target.calls, 0);

  // A second row: exactly the states that follow it change.
  in.selected_rows = 2;
  // Extract File is not among the changes, since without attachments it was off already. Locate
  // Record is: its enabled state follows the row count even while the folder node keeps it hidden.
  const ActionStates two = ComputeActionStates(in);
  ApplyActionStates(two, target);
  // Edit record, Locate record, Action log, the two field copies and the copy button.
  EXPECT_EQ(target.calls, 6);
  EXPECT_EQ(target.CopyButton(), -1);
  target.calls = 0;
  ApplyActionStates(two, target);
  EXPECT_EQ(target.calls, 0);
}

TEST(ApplyActionStatesTest, TheCopyButtonTakesANewCaptionOfTheSameAction) {
  CountingTarget target;
  ActionInputs in = OneRecord();
  in.visible_copy_fields = 1;
  ApplyActionStates(ComputeActionStates(in), target);
  ASSERT_EQ(target.CopyButtonCaption(), "Copy Title");
  target.button_calls = 0;
  // Another folder: the first action copies another field now.
  target.captions[0] = "Copy Account";
  // The computed states are the same as before and the button's index is still 0. Only the caption
  // differs, so the apply step has to compare the text as well as the index.
  ApplyActionStates(ComputeActionStates(in), target);
  EXPECT_EQ(target.button_calls, 1);
  EXPECT_EQ(target.CopyButtonCaption(), "Copy Account");
}

TEST(ApplyActionStatesTest, RepeatsTheCloseEachTimeWhileClosing) {
  CountingTarget target;
  ActionInputs in = OpenFolder();
  in.closing = true;
  ApplyActionStates(ComputeActionStates(in), target);
  // Unlike the other states, the close has no current value to compare with, so identical states
  // post it again: two applies, two closes.
  ApplyActionStates(ComputeActionStates(in), target);
  EXPECT_EQ(target.closes, 2);
}

}  // namespace
}  // namespace pelorin::shell
