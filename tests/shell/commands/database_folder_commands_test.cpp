// The database and folder commands of the main window over real database files: a new
// database, the folders' label edit (also of a shared database that another program changes or
// holds locked), and deleting records that stops at one the user may not delete.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "database/streams/crypt_algorithms.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "gui/controls/edit.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/commands/command_test_support.h"
#include "shell/commands/database_folder/database_commands.h"
#include "shell/commands/database_folder/database_properties_link.h"
#include "shell/commands/database_folder/delete_records.h"
#include "shell/commands/database_folder/rename_folder.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/record_list_header.h"
#include "shell/program/app_globals.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using command_testing::ChildFolder;
using command_testing::CommandTest;
using command_testing::FolderNames;
using command_testing::RecordTitles;
using model_testing::AddFolder;
using model_testing::AddRecord;

// Adds the label edit to the command fixture and clears the properties hook, which is global,
// after each test.
class DatabaseCommandsTest : public CommandTest {
 protected:
  void TearDown() override {
    // The hook may hold a lambda that refers to locals of the finished test, so it must not
    // outlive it.
    DatabasePropertiesProc() = nullptr;
    CommandTest::TearDown();
  }
  // The label edit as the user runs it: "Rename" (unless the edit is open already, as for a
  // new folder), then the text typed into the node; true when the text was accepted.
  bool EditLabel(TPwdItem* item, const std::string& name, bool started = false) {
    gui::TreeNode* node = FindTreeNode(*mf_->Ui().Tree, item);
    EXPECT_NE(node, nullptr);
    if (!started) {
      mf_->Ui().Tree->Select(node);
      Run(Command::kRename);
    }
    node->SetText(name);
    // Looked up again, since handling the new text may change the tree. A refused name shows here
    // as a node whose text differs from what was typed.
    node = FindTreeNode(*mf_->Ui().Tree, item);
    return node != nullptr && node->Text() == name;
  }
  // The placeholder makes a missing node fail the comparison with a readable text instead of a
  // null dereference.
  std::string NodeText(TPwdItem* item) {
    gui::TreeNode* node = FindTreeNode(*mf_->Ui().Tree, item);
    return node != nullptr ? node->Text() : "<no node>";
  }
};

TEST_F(DatabaseCommandsTest, ANewDatabaseUsesEveryCipherAndIsStoredPrivatelyInTheFolder) {
  RegisterCryptAlgorithm(TDCP_blowfish::StaticClass());
  std::string ids;
  for (const TCryptAlgorithmRec& algorithm : CryptAlgorithmList()) {
    // One byte per cipher in the order of the list, so the comparisons below check the order as
    // well as the set.
    ids += static_cast<char>(algorithm.Id);
  }
  ASSERT_GE(ids.size(), 2u);
  int runs = 0;
  // Takes the place of the properties dialog and is called once per command: the first run
  // cancels, the second fills in the database and accepts. The expectations at the top hold for
  // both runs, so a cancelled database leaves nothing behind in the next one.
  DatabasePropertiesProc() = [&](TPwdBase& db, int page) {
    ++runs;
    EXPECT_EQ(page, 0);
    EXPECT_EQ(db.Name(), "New database");
    EXPECT_EQ(db.CryptAlgorithms(), ids);
    if (runs == 1) {
      return false;  // Cancel
    }
    db.SetName("Home");
    db.SetPassword(testing::kTestPassword);
    // Logs on as the first user, the only one the test relies on in a database just made.
    db.Login(db.Users().GetItem(0)->Guid());
    return true;
  };
  // After Cancel neither the list nor the tree may keep a trace of the database.
  Run(Command::kNewDatabase);
  EXPECT_TRUE(DatabaseList().empty());
  EXPECT_EQ(mf_->Ui().Tree->TopCount(), 0);

  Run(Command::kNewDatabase);
  ASSERT_EQ(DatabaseList().size(), 1u);
  TPwdBase& db = *DatabaseList().front();
  EXPECT_EQ(fs::path(db.FileName()).parent_path(), fs::path(folder_));
  struct stat st {};
  ASSERT_EQ(::stat(db.FileName().c_str(), &st), 0);
  // The mask drops the file type bits: a regular file with mode 0100600 gives 0600, read and write
  // for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(mf_->Ui().Tree->TopCount(), 1);
  EXPECT_EQ(mf_->Ui().Tree->Selected(), mf_->Ui().Tree->Top(0));
  EXPECT_EQ(mf_->Ui().Tree->Top(0)->Text(), "Home");

  db.ReleaseFile();  // the test writes the file next
  TPwdBase again;
  again.SetFileName(db.FileName());
  again.Open(testing::kTestPassword);
  again.Login(again.Users().GetItem(0)->Guid());
  EXPECT_EQ(again.Name(), "Home");
  EXPECT_EQ(again.CryptAlgorithms(), ids);
  // Each cipher on its own writes a file that opens again.
  for (const char id : ids) {
    // A list of one cipher replaces the full one, and the file is written over on each pass. A
    // fresh TPwdBase reads it, so the result comes from the file and not from the object that
    // wrote it.
    again.SetCryptAlgorithms(std::string(1, id));
    again.Save();
    TPwdBase reopened;
    reopened.SetFileName(db.FileName());
    EXPECT_NO_THROW(reopened.Open(testing::kTestPassword)) << int(id);
    EXPECT_EQ(reopened.CryptAlgorithms(), std::string(1, id));
  }
}

TEST_F(DatabaseCommandsTest, ANewFolderIsNamedByItsLabelEditAndABlankNameIsRefused) {
  TPwdBase& db = OpenListed("RJV1.dat", "Home");
  AddFolder(db, "New folder");
  FillTree();
  Select(&db);
  // The lock is a count, so the test compares it with its value at the start rather than with
  // zero.
  const int held = AutoRefreshLock();
  Run(Command::kNewFolder);
  EXPECT_EQ(AutoRefreshLock(), held + 1) << "held while the label is edited";
  // "New folder" is taken by the folder added above, so the command picks the next free name with
  // a number.
  TPwdFolder* folder = ChildFolder(db, "New folder (2)");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->State(), isInserting);
  EXPECT_EQ(NodeText(folder), "New folder (2)");
  EXPECT_EQ(mf_->Ui().Tree->Selected(), FindTreeNode(*mf_->Ui().Tree, folder));

  gui::QueueModalResult(IDOK);  // "Folder name cannot be empty."
  // The edit is already open from the New Folder command, hence started is true. Three blanks
  // count as an empty name, and the answer must be queued before the edit, because the message box
  // is shown while the text is handled.
  EXPECT_FALSE(EditLabel(folder, "   ", true));
  // No answer left over proves that the message box really appeared.
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_EQ(AutoRefreshLock(), held);
  EXPECT_EQ(folder->State(), isInserting) << "a new folder stays until it is named";

  Pump();  // the refused name opens the editor on the same node again
  EXPECT_EQ(AutoRefreshLock(), held + 1);
  // The accepted name ends the insert state and gives back the refresh lock taken when the editor
  // reopened.
  EXPECT_TRUE(EditLabel(folder, "Mail", true));
  EXPECT_EQ(folder->State(), isBrowse);
  EXPECT_EQ(AutoRefreshLock(), held);
  // The database is not shared, so the workspace would not store it; the test saves it before
  // reading the file again.
  db.Save();
  TPwdBase reopened;
  reopened.SetFileName(db.FileName());
  reopened.Open(testing::kTestPassword);
  EXPECT_EQ(FolderNames(reopened), (std::vector<std::string>{"New folder", "Mail"}));
}

TEST_F(DatabaseCommandsTest, ASharedRenameIsStoredUnderTheLockAfterAnotherProgramsSave) {
  TPwdBase& db = OpenListed("RJV1.dat", "Team", true);
  TPwdFolder* folder = AddFolder(db, "Inbox");
  db.Save();
  FillTree();
  Select(folder);
  // The reload during Pump replaces the items, so the folder pointer must not be used after it;
  // the GUID finds the same folder again.
  const TGuid guid = folder->Guid();
  const int held = AutoRefreshLock();

  // The edit counts as accepted because the node keeps the typed text, although the folder itself
  // has its old name back until the store.
  ASSERT_TRUE(EditLabel(folder, "Archive"));
  // The name goes back at once; the store waits for the posted message.
  EXPECT_EQ(folder->Name(), "Inbox");
  EXPECT_EQ(folder->State(), isBrowse);
  EXPECT_EQ(AutoRefreshLock(), held + 1) << "held until the rename is stored";

  // Meanwhile another program adds a folder and saves.
  {
    // This save moves the counter in the file past the one db holds, which is what makes the
    // workspace reload. Without it the rename would run on the old items and the reload path would
    // go untested.
    std::unique_ptr<TPwdBase> other = OpenOther(db);
    AddFolder(*other, "Theirs");
    other->Save();
  }
  Pump();
  EXPECT_EQ(AutoRefreshLock(), held);
  // One reload is enough: once db has read the file the counters agree, and a further check
  // returns false without touching the tree.
  EXPECT_EQ(workspace_.reloads, 1);
  // Each lock taken has been given back, however many the command needed.
  EXPECT_EQ(workspace_.locks, workspace_.unlocks);
  EXPECT_FALSE(db.IsLocked());
  TPwdFolder* renamed = dynamic_cast<TPwdFolder*>(db.FindByGuid(guid, true));
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->Name(), "Archive");
  EXPECT_EQ(NodeText(renamed), "Archive");

  std::unique_ptr<TPwdBase> reopened = OpenOther(db);
  // Both changes are in the file: the rename was applied on top of the other program's folder and
  // did not overwrite it.
  EXPECT_EQ(FolderNames(*reopened), (std::vector<std::string>{"Archive", "Theirs"}));
}

TEST_F(DatabaseCommandsTest, ARefusedLockPutsTheTreeAndTheModifiedFlagBack) {
  TPwdBase& db = OpenListed("RJV1.dat", "Team", true);
  TPwdFolder* folder = AddFolder(db, "Inbox");
  db.Save();
  FillTree();
  Select(folder);
  const int held = AutoRefreshLock();
  // Another program holds the database's lock.
  std::unique_ptr<TPwdBase> other = OpenOther(db);
  // A second TPwdBase takes the real lock on the file, so the refusal comes from the engine and
  // not from refuse_locks.
  ASSERT_TRUE(other->LockDatabase(1));

  // Still true: the text is accepted first, and the lock is tried when Pump delivers the posted
  // message.
  ASSERT_TRUE(EditLabel(folder, "Archive"));
  Pump();
  EXPECT_EQ(folder->Name(), "Inbox");
  EXPECT_EQ(NodeText(folder), "Inbox");
  // A flag left set would let a later SaveIfModified write the file although the rename was
  // undone.
  EXPECT_FALSE(db.Modified());
  EXPECT_EQ(AutoRefreshLock(), held);

  // A new folder whose name cannot be stored goes again, node and all.
  Select(&db);
  Run(Command::kNewFolder);
  TPwdFolder* added = ChildFolder(db, "New folder");
  ASSERT_NE(added, nullptr);
  // The new folder's label edit is open already, so no Rename command is sent.
  ASSERT_TRUE(EditLabel(added, "Drafts", true));
  Pump();
  EXPECT_EQ(FolderNames(db), (std::vector<std::string>{"Inbox"}));
  // Inbox is the one child left under the database's node.
  EXPECT_EQ(mf_->Ui().Tree->Top(0)->ChildCount(), 1);
  EXPECT_FALSE(db.Modified());
  EXPECT_EQ(AutoRefreshLock(), held);
  // Must come before the next edit, which needs the lock for itself.
  other->UnlockDatabase(true);

  // With the lock free, the same edit is stored in the file at once.
  Run(Command::kNewFolder);
  // The earlier folder was removed, so the old pointer is replaced by the one for the new folder;
  // its name is free again and needs no number.
  added = ChildFolder(db, "New folder");
  ASSERT_TRUE(EditLabel(added, "Drafts", true));
  Pump();
  EXPECT_FALSE(db.Modified());
  std::unique_ptr<TPwdBase> reopened = OpenOther(db);
  EXPECT_EQ(FolderNames(*reopened), (std::vector<std::string>{"Inbox", "Drafts"}));
}

TEST_F(DatabaseCommandsTest, DeletingStopsAtTheFirstRecordWithoutTheRightAndKeepsTheRest) {
  TPwdBase& db = OpenListed("RJV1.dat", "Office", true);
  TPwdBaseUser* bob = db.Users().AddNew();
  bob->SetName("bob");
  // Set on the user, these hold wherever an item has no permissions of its own.
  bob->SetRights("IUDVM");
  TPwdFolder* folder = AddFolder(db, "Mail");
  for (const char* title : {"a", "b", "c", "d", "e"}) {
    AddRecord(*folder, {{0, title}});
  }
  TPwdItem* kept = folder->GetItems()->GetItem(2);  // "c"
  // Inheritance is switched off and the entries cleared, so that the single entry for bob decides.
  // It gives him "VM", less than the "IUDVM" he has as a user, and this record alone refuses the
  // delete.
  kept->SetInheritPermissions(false);
  kept->Permissions()->Clear();
  kept->Permissions()->AddNew(bob->Guid(), "VM", "");
  db.Save();
  // Logging on as bob comes after the set-up and the save, which would otherwise run under his
  // rights.
  db.Login(bob->Guid());
  FillTree();
  Select(folder);
  gui::ListView& list = *mf_->Ui().RecordList;
  ASSERT_EQ(list.RowCount(), 5);
  // The rows show a to e in order, so 1, 2 and 3 are "b", "c" and "d", with the refused record in
  // the middle.
  for (int row : {1, 2, 3}) list.SetSelected(row, true);

  // No to the question leaves all five records in place.
  gui::QueueModalResult(IDNO);
  DeleteSelectedRecords(*mf_, workspace_);
  EXPECT_EQ(RecordTitles(*folder).size(), 5u);

  // Two answers for one command: Yes to the question, then OK to the refusal. "b" is deleted, "c"
  // is refused, and "d" stays although bob may delete it, because the command stops there.
  gui::QueueModalResult(IDYES);
  gui::QueueModalResult(IDOK);  // "Access denied."
  DeleteSelectedRecords(*mf_, workspace_);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_EQ(RecordTitles(*folder), (std::vector<std::string>{"a", "c", "d", "e"}));
  EXPECT_EQ(list.RowCount(), 4);
  EXPECT_EQ(list.CurrentRow(), 1) << "the refused record is current";
  // The lock is given back even though the command ended at a refusal.
  EXPECT_FALSE(db.IsLocked());
  // The part that was done is stored: the file lacks "b" as well.
  std::unique_ptr<TPwdBase> reopened = OpenOther(db);
  EXPECT_EQ(RecordTitles(*ChildFolder(*reopened, "Mail")),
            (std::vector<std::string>{"a", "c", "d", "e"}));

  // The last rows: the new last row is current.
  list.ClearSelection();
  // Of the rows a, c, d, e these are "d" and "e". Two rows remain, so the current row moves from a
  // place that no longer exists to row 1.
  for (int row : {2, 3}) list.SetSelected(row, true);
  gui::QueueModalResult(IDYES);
  DeleteSelectedRecords(*mf_, workspace_);
  EXPECT_EQ(RecordTitles(*folder), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(list.CurrentRow(), 1);
}

TEST_F(DatabaseCommandsTest, SortingByAColumnTwiceInvertsTheDirection) {
  TPwdBase& db = OpenListed("RJV1.dat", "Home");
  TPwdFolder* folder = AddFolder(db, "Mail");
  for (const char* title : {"b", "c", "a"}) AddRecord(*folder, {{0, title}});
  FillTree();
  Select(folder);
  // Reads the texts through the list's own text callback, so it sees the order on screen and not
  // the order in the folder.
  auto rows = [&] {
    std::vector<std::string> texts;
    for (int row = 0; row < mf_->Ui().RecordList->RowCount(); ++row) {
      texts.push_back(GetListItemText(*mf_, row, 0));
    }
    return texts;
  };
  Handlers().SortByColumn(*mf_, 0);
  const std::vector<std::string> first = rows();
  Handlers().SortByColumn(*mf_, 0);
  const std::vector<std::string> second = rows();
  // The second result must be the first one backwards. Which of the two is ascending is left open
  // here, so the next check accepts "a, b, c" from either.
  EXPECT_EQ(first, (std::vector<std::string>(second.rbegin(), second.rend())));
  EXPECT_TRUE(first == (std::vector<std::string>{"a", "b", "c"}) ||
              second == (std::vector<std::string>{"a", "b", "c"}));
}

// A folder is shown sorted by its first column, "up"; clicks on the "Title" header sort down,
// then up again, and the header's arrow shows the folder's sort column and direction, which the
// folder keeps.
TEST_F(DatabaseCommandsTest, ClicksOnAColumnHeaderSortDownAndUpWithTheArrowShown) {
  TPwdBase& db = OpenListed("RJV1.dat", "Home");
  TPwdFolder* folder = AddFolder(db, "Mail");
  for (const char* title : {"b", "c", "a"}) AddRecord(*folder, {{0, title}});
  // Stays empty and unsorted by the user; it serves to show that the clicks on "Mail" do not carry
  // over.
  TPwdFolder* other = AddFolder(db, "Web");
  FillTree();
  WatchRecordListHeader(*mf_);
  // The destructor runs on every way out of the test, also when an ASSERT returns early, so the
  // header is forgotten before TearDown takes the window away.
  struct Forget {
    ~Forget() { ForgetRecordListHeader(); }
  } forget;
  Select(folder);
  gui::ListView& list = *mf_->Ui().RecordList;
  ASSERT_EQ(list.ColumnCaption(0), "Title");
  ASSERT_TRUE(list.OnColumnClick);
  struct Step {
    bool click;
    std::vector<std::string> rows;
    bool descending;
  };
  // The first step does not click and checks the order on opening. The three clicks then give
  // down, up and down, so the folder is left descending for the checks after the loop.
  for (const Step& step : {Step{false, {"a", "b", "c"}, false}, Step{true, {"c", "b", "a"}, true},
                           Step{true, {"a", "b", "c"}, false}, Step{true, {"c", "b", "a"}, true}}) {
    SCOPED_TRACE(step.rows.front());
    // Calls the list's handler directly, as a click on the header of column 0 would.
    if (step.click) list.OnColumnClick(list, 0);
    std::vector<std::string> rows;
    for (int row = 0; row < list.RowCount(); ++row) rows.push_back(GetListItemText(*mf_, row, 0));
    EXPECT_EQ(rows, step.rows);
    EXPECT_EQ(folder->GetSortColumn(), 0);
    EXPECT_EQ(folder->GetSortDescending(), step.descending);
    EXPECT_EQ(list.ShownSortArrow(), (gui::ListView::SortArrow{0, step.descending}));
  }
  // Each folder shows its own sort; the start-up panel shows none.
  Select(other);
  EXPECT_EQ(list.ShownSortArrow(), (gui::ListView::SortArrow{0, false}));
  // Going back to "Mail" brings its descending arrow back, so the direction is kept with the
  // folder and not with the list.
  Select(folder);
  EXPECT_EQ(list.ShownSortArrow(), (gui::ListView::SortArrow{0, true}));
  // With no node selected the list belongs to no folder, and a default arrow means that none is
  // shown.
  mf_->Ui().Tree->Select(nullptr);
  ShowFolderContents(*mf_, false);
  EXPECT_EQ(list.ShownSortArrow(), gui::ListView::SortArrow{});
}

// The record the user selected stays selected when a header click sorts the list anew: a
// command that follows (Delete, Edit) works on the record the user sees selected.
TEST_F(DatabaseCommandsTest, ASortByAHeaderClickKeepsTheSelectedRecordSelected) {
  TPwdBase& db = OpenListed("RJV1.dat", "Home");
  TPwdFolder* folder = AddFolder(db, "Mail");
  for (const char* title : {"b", "c", "a"}) AddRecord(*folder, {{0, title}});
  FillTree();
  WatchRecordListHeader(*mf_);
  // Undoes the watch on every way out of the test, before the window is destroyed.
  struct Forget {
    ~Forget() { ForgetRecordListHeader(); }
  } forget;
  Select(folder);
  gui::ListView& list = *mf_->Ui().RecordList;
  // The folder opens ascending, so the rows are a, b, c and "c" is at row 2.
  ASSERT_EQ(GetListItemText(*mf_, 2, 0), "c");
  list.SetSelected(2, true);
  list.SetCurrentRow(2);
  // The first click sorts down and puts "c" at row 0, the second sorts up and returns it to row 2,
  // the third sorts down again. A selection kept by row number would stay at 2 and point to "a"
  // after the first click.
  for (const int expected_row : {0, 2, 0}) {
    list.OnColumnClick(list, 0);
    SCOPED_TRACE(expected_row);
    ASSERT_EQ(GetListItemText(*mf_, expected_row, 0), "c");
    // Comparing the whole selection also catches an old row that stayed selected beside the new
    // one.
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{expected_row});
    EXPECT_EQ(list.CurrentRow(), expected_row);
  }
}

TEST_F(DatabaseCommandsTest, TheTitleNamesOnlyAUserOtherThanTheFirst) {
  TPwdBase& db = OpenListed("RJV1.dat", "Home");
  TPwdBaseUser* bob = db.Users().AddNew();
  bob->SetName("bob");
  FillTree();
  Select(&db);
  // The test changes users through the engine and not through a command, so it refreshes the title
  // itself.
  UpdateWindowTitle(*mf_);
  EXPECT_EQ(mf_->Ui().Form->Caption(), "Pelorin");
  EXPECT_EQ(mf_->Ui().actLogoff->Caption(), "Logoff...");
  db.Login(bob->Guid());
  UpdateWindowTitle(*mf_);
  EXPECT_EQ(mf_->Ui().Form->Caption(), "Pelorin - bob");
  EXPECT_EQ(mf_->Ui().actLogoff->Caption(), "Logoff bob...");

  // Log off: No keeps bob, Yes goes back to the first user.
  gui::QueueModalResult(IDNO);
  Run(Command::kLogoff);
  EXPECT_FALSE(db.IsFirstUser());
  gui::QueueModalResult(IDYES);
  Run(Command::kLogoff);
  EXPECT_TRUE(db.IsFirstUser());
  // UpdateWindowTitle is not called here: the Logoff command must refresh the caption itself.
  EXPECT_EQ(mf_->Ui().Form->Caption(), "Pelorin");
}

TEST_F(DatabaseCommandsTest, LocatingARecordSelectsItsFolderAndRow) {
  TPwdBase& db = OpenListed("RJV1.dat", "Home");
  TPwdFolder* mail = AddFolder(db, "Mail");
  TPwdFolder* inner = AddFolder(*mail, "Inner");
  AddRecord(*inner, {{0, "one"}});
  TPwdPassword* two = AddRecord(*inner, {{0, "two"}});
  FillTree();
  Select(&db);
  // No item has the empty GUID, so nothing is found and the call reports false.
  EXPECT_FALSE(LocateItem(*mf_, TGuid{}));
  ASSERT_TRUE(LocateItem(*mf_, two->Guid()));
  EXPECT_EQ(mf_->Ui().Tree->Selected(), FindTreeNode(*mf_->Ui().Tree, inner));
  ASSERT_GE(mf_->Ui().RecordList->CurrentRow(), 0);
  // The current row is used as an index into Records(), which must therefore be in the same order
  // as the rows shown.
  EXPECT_EQ(db.Records().GetItem(mf_->Ui().RecordList->CurrentRow()), two);
  EXPECT_TRUE(mf_->Ui().RecordList->Selected(mf_->Ui().RecordList->CurrentRow()));
  // For a folder's GUID the folder's own node is selected, not its parent's.
  ASSERT_TRUE(LocateItem(*mf_, mail->Guid()));
  EXPECT_EQ(mf_->Ui().Tree->Selected(), FindTreeNode(*mf_->Ui().Tree, mail));
}

// The folder dialog of the editors, reduced to what the command sets and reads: the user types
// a name and picks an icon, then presses OK.
class ScriptedFolderDialog : public gui::EditorServices {
 public:
  // Both fields are read when the dialog is answered, not when it is built, so a test can change
  // them between two commands.
  std::string typed_name;
  int32_t picked_icon = 0;
  // Builds the form and queues the answer that runs once the command shows it. The raw pointer
  // stays good as long as the caller holds the returned dialog while the form is open, and this
  // object must live until then too.
  std::unique_ptr<gui::FolderPropertiesCommon> ShowFolderProperties(gui::Form*) override {
    auto dialog = std::make_unique<gui::FolderPropertiesCommon>();
    dialog->Form = gui::NewForm(nullptr, "Folder properties");
    dialog->NameEdit = gui::NewEdit(*dialog->Form);
    gui::FolderPropertiesCommon* raw = dialog.get();
    gui::QueueModalAnswer([this, raw](gui::Form& form) {
      raw->NameEdit->SetText(typed_name);
      raw->IconIndex = picked_icon;
      form.SetModalResult(gui::kModalOk);
    });
    return dialog;
  }
};

TEST_F(DatabaseCommandsTest, FolderPropertiesStoreTheNameAndIconOfASharedFolderAtOnce) {
  TPwdBase& db = OpenListed("RJV1.dat", "Team", true);
  TPwdFolder* folder = AddFolder(db, "Inbox");
  AddFolder(db, "Archive");
  db.Save();
  FillTree();
  Select(folder);
  ScriptedFolderDialog dialog;
  // Puts the scripted dialog in the editors' slot for this scope; the dialog is declared first so
  // that it outlives the slot.
  gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &dialog);
  dialog.typed_name = "Archive";  // taken: made unique
  dialog.picked_icon = 5;
  Run(Command::kProperties);
  EXPECT_EQ(folder->Name(), "Archive (2)");
  EXPECT_EQ(folder->Icon(), 5);
  EXPECT_EQ(NodeText(folder), "Archive (2)");
  // The tree's pictures are counted from zero and the icons from one: icon 5 is shown as the fifth
  // record picture, at offset 4.
  EXPECT_EQ(FindTreeNode(*mf_->Ui().Tree, folder)->Image(), kFirstRecordIconIndex + 4);
  EXPECT_FALSE(db.IsLocked());
  std::unique_ptr<TPwdBase> reopened = OpenOther(db);
  EXPECT_EQ(FolderNames(*reopened), (std::vector<std::string>{"Archive (2)", "Archive"}));

  // Another program holds the lock: nothing changes.
  std::unique_ptr<TPwdBase> holder = OpenOther(db);
  // The lock is held by a second TPwdBase on the same file, so the command runs into a real
  // refusal.
  ASSERT_TRUE(holder->LockDatabase(1));
  dialog.typed_name = "Mail";
  Run(Command::kProperties);
  // The dialog was answered with OK and "Mail", yet folder and node keep the old name because the
  // lock came first.
  EXPECT_EQ(folder->Name(), "Archive (2)");
  EXPECT_EQ(NodeText(folder), "Archive (2)");
}

}  // namespace
}  // namespace pelorin::shell
