// The item clipboard of the main window over real database files: cut and copy of records and
// folders between folders and between two databases, the parent check in the middle of a
// paste, refused locks, undo, and the clone text.
#include "shell/commands/item_clipboard/item_clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/items/fields.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "shell/commands/command_test_support.h"

namespace pelorin::shell {
namespace {

using command_testing::ChildFolder;
using command_testing::CommandTest;
using command_testing::FolderNames;
using command_testing::RecordTitles;
using model_testing::AddFolder;
using model_testing::AddRecord;

class ItemClipboardTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ItemClipboard() = TItemClipboard{};
  }
  void TearDown() override {
    ItemClipboard() = TItemClipboard{};
    CommandTest::TearDown();
  }
  // Selects the folder's records at these rows with the list focused, then runs the command.
  void TakeRecords(TPwdFolder* folder, std::initializer_list<int> rows, Command command) {
    Select(folder);
    mf_->Ui().RecordList->ClearSelection();
    for (int row : rows) mf_->Ui().RecordList->SetSelected(row, true);
    mf_->Ui().Form->Show();
    mf_->Ui().RecordList->SetFocus();
    Pump();
    ASSERT_TRUE(mf_->Ui().RecordList->Focused());
    Run(command);
  }
  void TakeFolder(TPwdFolder* folder, Command command) {
    Select(folder);
    mf_->Ui().Form->Show();
    mf_->Ui().Tree->SetFocus();
    Pump();
    ASSERT_TRUE(mf_->Ui().Tree->Focused());
    Run(command);
  }
  void PasteInto(TPwdFolder* folder) {
    Select(folder);
    Run(Command::kPaste);
  }
  std::unique_ptr<TPwdBase> Reopened(TPwdBase& db) {
    if (!db.ConcurrentWrite()) {
      db.Save();
    }
    return OpenOther(db);
  }
};

TEST_F(ItemClipboardTest, CutAndCopyOfRecordsBetweenFoldersAndDatabasesArePastedOnce) {
  TPwdBase& home = OpenListed("RJV1.dat", "Home");
  TPwdBase& team = OpenListed("RJV2.dat", "Team", true);
  TPwdFolder* mail = AddFolder(home, "Mail");
  TPwdFolder* bank = AddFolder(home, "Bank");
  TPwdFolder* shared = AddFolder(team, "Shared");
  team.Save();
  for (const char* title : {"a", "b", "c"}) AddRecord(*mail, {{0, title}});
  FillTree();

  // Cut two records into the other folder of the same database.
  TakeRecords(mail, {0, 2}, Command::kCut);
  EXPECT_TRUE(ItemClipboard().Cut);
  EXPECT_EQ(ItemClipboard().Guids.size(), 2u);
  PasteInto(bank);
  EXPECT_TRUE(ItemClipboard().Guids.empty()) << "pasted once";
  EXPECT_EQ(RecordTitles(*mail), (std::vector<std::string>{"b"}));
  EXPECT_EQ(RecordTitles(*bank), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(mf_->Ui().RecordList->SelectedCount(), 2) << "the pasted records are selected";

  // Copy one into the shared database: stored there at once, under its lock.
  TakeRecords(bank, {0}, Command::kCopy);
  PasteInto(shared);
  EXPECT_EQ(RecordTitles(*bank), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(RecordTitles(*shared), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(team.IsLocked());
  EXPECT_EQ(workspace_.locks, workspace_.unlocks);
  EXPECT_EQ(RecordTitles(*ChildFolder(*OpenOther(team), "Shared")),
            (std::vector<std::string>{"a"}));
  // A second paste does nothing.
  PasteInto(shared);
  EXPECT_EQ(RecordTitles(*shared).size(), 1u);

  // Cut from the shared database into the other one: gone from the shared file at once.
  TakeRecords(shared, {0}, Command::kCut);
  PasteInto(mail);
  EXPECT_EQ(RecordTitles(*mail), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(RecordTitles(*ChildFolder(*OpenOther(team), "Shared")).empty());
  auto home_file = Reopened(home);
  EXPECT_EQ(RecordTitles(*ChildFolder(*home_file, "Mail")), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(RecordTitles(*ChildFolder(*home_file, "Bank")), (std::vector<std::string>{"a", "c"}));

  // Cut and paste into the folder they are in: nothing moves, they are still selected.
  TakeRecords(mail, {0, 1}, Command::kCut);
  const bool modified = home.Modified();
  PasteInto(mail);
  EXPECT_EQ(RecordTitles(*mail), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(home.Modified(), modified);
  EXPECT_EQ(mf_->Ui().RecordList->SelectedCount(), 2);
}

TEST_F(ItemClipboardTest, AFolderPastedIntoItsOwnChildStopsThereAndKeepsWhatWentBefore) {
  TPwdBase& home = OpenListed("RJV1.dat", "Home");
  TPwdFolder* outer = AddFolder(home, "Outer");
  TPwdFolder* inner = AddFolder(*outer, "Inner");
  TPwdFolder* other = AddFolder(home, "Other");
  TPwdPassword* record = AddRecord(home, {{0, "top"}});
  FillTree();
  // Cutting a folder marks its node; copying another item takes the mark off.
  TakeFolder(outer, Command::kCut);
  EXPECT_TRUE(FindTreeNode(*mf_->Ui().Tree, outer)->Cut());
  TakeFolder(other, Command::kCopy);
  EXPECT_FALSE(FindTreeNode(*mf_->Ui().Tree, outer)->Cut());

  // The clipboard as three items taken in this order: a record, the outer folder, the other.
  ItemClipboard() =
      TItemClipboard{home.Guid(), {record->Guid(), outer->Guid(), other->Guid()}, true};
  gui::QueueModalResult(IDOK);  // "Cannot paste parent folder into the child folder."
  PasteInto(inner);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_TRUE(ItemClipboard().Guids.empty());
  EXPECT_EQ(RecordTitles(*inner), (std::vector<std::string>{"top"})) << "moved before the stop";
  EXPECT_EQ(FolderNames(home), (std::vector<std::string>{"Outer", "Other"}));
  auto file = Reopened(home);
  EXPECT_EQ(RecordTitles(*ChildFolder(*ChildFolder(*file, "Outer"), "Inner")),
            (std::vector<std::string>{"top"}));
  EXPECT_TRUE(RecordTitles(*file).empty());
}

TEST_F(ItemClipboardTest, ARefusedTargetLockReleasesTheSourceAndKeepsTheClipboard) {
  TPwdBase& one = OpenListed("RJV1.dat", "One", true);
  TPwdBase& two = OpenListed("RJV2.dat", "Two", true);
  TPwdFolder* from = AddFolder(one, "From");
  AddRecord(*from, {{0, "x"}});
  one.Save();
  TPwdFolder* to = AddFolder(two, "To");
  two.Save();
  FillTree();
  TakeFolder(from, Command::kCut);
  ASSERT_EQ(ItemClipboard().Guids.size(), 1u);

  std::unique_ptr<TPwdBase> holder = OpenOther(two);
  ASSERT_TRUE(holder->LockDatabase(1));
  PasteInto(to);
  EXPECT_FALSE(one.IsLocked()) << "the source's lock is given back";
  EXPECT_EQ(workspace_.locks, workspace_.unlocks);
  EXPECT_EQ(ItemClipboard().Guids.size(), 1u);
  EXPECT_EQ(FolderNames(one), (std::vector<std::string>{"From"}));
  EXPECT_TRUE(FolderNames(*to).empty());

  holder->UnlockDatabase(true);
  PasteInto(to);
  EXPECT_TRUE(ItemClipboard().Guids.empty());
  EXPECT_TRUE(FolderNames(*OpenOther(one)).empty());
  std::unique_ptr<TPwdBase> file = OpenOther(two);
  TPwdFolder* moved = ChildFolder(*ChildFolder(*file, "To"), "From");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(RecordTitles(*moved), (std::vector<std::string>{"x"}));
  // The pasted folder is selected in the rebuilt tree.
  ASSERT_NE(mf_->Ui().Tree->Selected(), nullptr);
  EXPECT_EQ(mf_->Ui().Tree->Selected()->Text(), "From");
}

TEST_F(ItemClipboardTest, UndoTakesBackADeletedFolderAndAChangedRecord) {
  TPwdBase& home = OpenListed("RJV1.dat", "Home");
  TPwdFolder* mail = AddFolder(home, "Mail");
  TPwdFolder* bank = AddFolder(home, "Bank");
  TPwdPassword* record = AddRecord(*mail, {{0, "first"}});
  FillTree();
  // A cut and paste of the record, then undo: it is back in its folder.
  TakeRecords(mail, {0}, Command::kCut);
  PasteInto(bank);
  ASSERT_EQ(RecordTitles(*bank).size(), 1u);
  Run(Command::kUndo);
  EXPECT_EQ(RecordTitles(*mail), (std::vector<std::string>{"first"}));
  EXPECT_TRUE(RecordTitles(*bank).empty());

  // A changed record gets its value back and is the list's current row.
  AddRecord(*mail, {{0, "second"}});
  record = static_cast<TPwdPassword*>(mail->GetItems()->GetItem(1));
  record->Edit();
  record->GetFields()->FindById(0)->SetAsText("changed");
  record->Post();
  Select(bank);
  Run(Command::kUndo);
  EXPECT_EQ(RecordTitles(*mail), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(mf_->Ui().Tree->Selected(), FindTreeNode(*mf_->Ui().Tree, mail));
  ASSERT_GE(mf_->Ui().RecordList->CurrentRow(), 0);
  EXPECT_EQ(home.Records().GetItem(mf_->Ui().RecordList->CurrentRow())->Guid(), record->Guid());

  // A deleted folder comes back and is selected.
  const TGuid bank_guid = bank->Guid();
  Select(&home);
  bank->Destroy();
  FillTree();
  Select(&home);
  Run(Command::kUndo);
  TPwdItem* back = home.FindByGuid(bank_guid, true);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(mf_->Ui().Tree->Selected(), nullptr);
  EXPECT_EQ(NodeItem(mf_->Ui().Tree->Selected()), back);
  EXPECT_EQ(FolderNames(*Reopened(home)), (std::vector<std::string>{"Mail", "Bank"}));
}

TEST_F(ItemClipboardTest, TheCloneTextQuotesValuesAndMarksLineBreaks) {
  TPwdBase& home = OpenListed("RJV1.dat", "Home");
  TPwdFolder* mail = AddFolder(home, "Mail");
  TPwdPassword* record = AddRecord(*mail, {{0, "say \"hi\""}});
  TPwdFieldsList& fields = *record->GetFields();
  TPwdField* description = fields.FindByKind(kKindMultiline);
  ASSERT_NE(description, nullptr);
  record->Edit();
  description->SetAsText("line one\r\nline two");
  record->Post();
  const std::string text = CloneText(*record);
  EXPECT_EQ(text.rfind("@icon@=", 0), 0u);
  EXPECT_NE(text.find("@#0=\"say \"\"hi\"\"\","), std::string::npos) << text;
  EXPECT_NE(text.find("=\"line one\x01line two\","), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace pelorin::shell
