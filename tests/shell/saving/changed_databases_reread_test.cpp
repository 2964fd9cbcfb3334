// An operation that changes two shared databases (a paste from one into the other, records or a
// folder dropped on the other) reads each of them again under its lock before it changes it: what
// another program saved into the one that is not selected since the last refresh stays. The real
// main window and the program's own workspace.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/support/model_test_support.h"
#include "gui/controls/button.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "platform/text_time/clock.h"
#include "shell/databases/databases_tree.h"
#include "shell/dragdrop/drag_state.h"
#include "shell/dragdrop/item_drop.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/saving/main_window_saving_test.h"
#include "support/answer_message_box.h"

namespace pelorin::shell {
namespace {

using testing::kTestPassword;
using testing::WriteDatabaseWithFolder;

// What a database file holds: its root folders and the records of its folder "Mail" (-1: none).
struct Stored {
  std::vector<std::string> folders;
  int mail_records = -1;
};

Stored ReadStored(const std::string& path) {
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kTestPassword);
  Stored stored;
  for (TPwdItem* item : base.GetItems()->Items()) {
    if (auto* folder = dynamic_cast<TPwdFolder*>(item)) stored.folders.push_back(folder->Name());
  }
  TPwdFolder* mail = model_testing::ChildFolder(base, "Mail");
  stored.mail_records = mail != nullptr ? model_testing::RecordCount(*mail) : -1;
  return stored;
}

class ChangedDatabasesRereadTest : public testing::MainWindowSavingTest {
 public:
  using MainWindowSavingTest::App;
  using MainWindowSavingTest::mf_;
  using MainWindowSavingTest::Path;
  using MainWindowSavingTest::Tree;

  void SetUp() override {
    MainWindowSavingTest::SetUp();
    WriteDatabaseWithFolder(Path("RJV1.dat"), "Source", true);
    WriteDatabaseWithFolder(Path("RJV2.dat"), "Target", target_shared_);
    ShowDatabases();
    for (const auto& d : DatabaseList()) {
      if (d->Name() == "Source") source_ = d.get();
      if (d->Name() == "Target") target_ = d.get();
    }
    ASSERT_NE(source_, nullptr);
    ASSERT_NE(target_, nullptr);
    OpenAndShowMail(*target_);
    OpenAndShowMail(*source_);
  }

  // Another program saves the database with a new root folder "Elsewhere".
  static void ChangeElsewhere(const TPwdBase& db) {
    TPwdBase other;
    other.SetFileName(db.FileName());
    other.Open(kTestPassword);
    model_testing::AddFolder(other, "Elsewhere");
    other.Save();
    other.Close();
  }

  gui::TreeNode* MailOf(TPwdBase& db) {
    gui::TreeNode* node = FindTreeNode(Tree(), &db);
    EXPECT_NE(node, nullptr);
    for (int i = 0; node != nullptr && i < node->ChildCount(); ++i) {
      if (node->Child(i)->Text() == "Mail") return node->Child(i);
    }
    ADD_FAILURE() << "no Mail in " << db.Name();
    return nullptr;
  }
  // Shows the folder "Mail" of the database with all its records selected.
  void SelectMailRecords(TPwdBase& db) {
    Tree().Select(MailOf(db));
    App().ProcessMessages();
    mf_->Ui().RecordList->SetFocus();
    mf_->Ui().RecordList->SelectAll();
  }

  bool target_shared_ = true;
  TPwdBase* source_ = nullptr;
  TPwdBase* target_ = nullptr;
};

// The operation, the database another program changed meanwhile (the one not selected when the
// operation runs), and what each file holds afterwards.
struct Operation {
  std::string name;
  bool target_shared;
  std::function<void(ChangedDatabasesRereadTest&)> run;
  Stored source_after;
  Stored target_after;
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

class OperationTest : public ChangedDatabasesRereadTest,
                      public ::testing::WithParamInterface<Operation> {
 public:
  void SetUp() override {
    target_shared_ = GetParam().target_shared;
    ChangedDatabasesRereadTest::SetUp();
  }
};

TEST_P(OperationTest, WhatOthersSavedStays) {
  GetParam().run(*this);
  EXPECT_FALSE(source_->Modified());
  EXPECT_FALSE(target_->Modified());
  const Stored source = ReadStored(source_->FileName());
  const Stored target = ReadStored(target_->FileName());
  EXPECT_EQ(source.folders, GetParam().source_after.folders);
  EXPECT_EQ(source.mail_records, GetParam().source_after.mail_records);
  EXPECT_EQ(target.folders, GetParam().target_after.folders);
  EXPECT_EQ(target.mail_records, GetParam().target_after.mail_records);
}

// Cut from the source, pasted into the selected target: the source is read again too; with
// `both` another program saved the target as well.
void CutAndPaste(ChangedDatabasesRereadTest& t, bool both = false) {
  t.SelectMailRecords(*t.source_);
  RunCommand(*t.mf_, Command::kCut);
  t.ChangeElsewhere(*t.source_);
  if (both) t.ChangeElsewhere(*t.target_);
  t.Tree().Select(t.MailOf(*t.target_));
  t.App().ProcessMessages();
  t.Tree().SetFocus();
  RunCommand(*t.mf_, Command::kPaste);
  // A target without concurrent write access is saved by the user.
  RunCommand(*t.mf_, Command::kSave);
}

// The source's records dropped on the target's "Mail", another program having saved `changed`.
void DropRecords(ChangedDatabasesRereadTest& t, TPwdBase* changed) {
  t.SelectMailRecords(*t.source_);
  t.ChangeElsewhere(*changed);
  DragState().RecordDragging = true;
  DragState().DropNode = t.MailOf(*t.target_);
  RecordsDrop(*t.mf_);
}

// The source's "Mail" dropped on the target, another program having saved `changed` (nullptr:
// having put a new database into the folder).
void DropFolder(ChangedDatabasesRereadTest& t, TPwdBase* changed) {
  t.Tree().Select(t.MailOf(*t.source_));
  t.App().ProcessMessages();
  if (changed != nullptr) {
    t.ChangeElsewhere(*changed);
  } else {
    WriteDatabaseWithFolder(t.Path("RJV3.dat"), "Third", true);
  }
  DragState().FolderDragging = true;
  DragState().DropNode = FindTreeNode(t.Tree(), t.target_);
  FolderDrop(*t.mf_);
}

const Operation kOperations[] = {
    {"CutAndPasteIntoAnUnsharedDatabase",
     false,
     [](ChangedDatabasesRereadTest& t) { CutAndPaste(t); },
     {{"Mail", "Elsewhere"}, 0},
     {{"Mail"}, 2}},
    {"CutAndPaste",
     true,
     [](ChangedDatabasesRereadTest& t) { CutAndPaste(t); },
     {{"Mail", "Elsewhere"}, 0},
     {{"Mail"}, 2}},
    {"CutAndPasteBothChanged",
     true,
     [](ChangedDatabasesRereadTest& t) { CutAndPaste(t, true); },
     {{"Mail", "Elsewhere"}, 0},
     {{"Mail", "Elsewhere"}, 2}},
    {"RecordsDroppedBothChanged",
     true,
     [](ChangedDatabasesRereadTest& t) {
       t.ChangeElsewhere(*t.target_);
       DropRecords(t, t.source_);
     },
     {{"Mail", "Elsewhere"}, 0},
     {{"Mail", "Elsewhere"}, 2}},
    {"FolderDroppedBothChanged",
     true,
     [](ChangedDatabasesRereadTest& t) {
       t.ChangeElsewhere(*t.target_);
       DropFolder(t, t.source_);
     },
     {{"Elsewhere"}, -1},
     {{"Mail", "Elsewhere", "Mail (2)"}, 1}},
    {"RecordsDroppedOnAChangedTarget",
     true,
     [](ChangedDatabasesRereadTest& t) { DropRecords(t, t.target_); },
     {{"Mail"}, 0},
     {{"Mail", "Elsewhere"}, 2}},
    {"RecordsDroppedFromAChangedSource",
     true,
     [](ChangedDatabasesRereadTest& t) { DropRecords(t, t.source_); },
     {{"Mail", "Elsewhere"}, 0},
     {{"Mail"}, 2}},
    {"FolderDroppedOnAChangedTarget",
     true,
     [](ChangedDatabasesRereadTest& t) { DropFolder(t, t.target_); },
     {{}, -1},
     {{"Mail", "Elsewhere", "Mail (2)"}, 1}},
    {"FolderDroppedWhileAnotherDatabaseCameIn",
     true,
     [](ChangedDatabasesRereadTest& t) { DropFolder(t, nullptr); },
     {{}, -1},
     {{"Mail", "Mail (2)"}, 1}},
    {"FolderDroppedFromAChangedSource",
     true,
     [](ChangedDatabasesRereadTest& t) { DropFolder(t, t.source_); },
     {{"Elsewhere"}, -1},
     {{"Mail", "Mail (2)"}, 1}},
};

// The undo waits for the lock while another program saves: what that program saved stays, and
// the undo is applied to it.
TEST_F(ChangedDatabasesRereadTest, AnUndoThatWaitedForTheLockKeepsWhatTheOtherProgramSaved) {
  // The lock's retries pass at once.
  ManualClock clock{1'000'000, std::chrono::system_clock::now()};
  const ScopedClockOverride clock_override(clock);
  SelectMailRecords(*source_);
  testing::AnswerMessageBox(IDYES);
  RunCommand(*mf_, Command::kDelete);
  ASSERT_EQ(ReadStored(source_->FileName()).mail_records, 0);
  // Another program holds the lock when the undo comes, saves, and lets it go while the undo
  // asks whether to try again.
  TPwdBase other;
  other.SetFileName(source_->FileName());
  other.Open(kTestPassword);
  ASSERT_TRUE(other.LockDatabase(1));
  std::string asked;
  gui::QueueModalAnswer([&other, &asked](gui::Form& box) {
    asked = box.FindChild("MsgText")->Text();
    model_testing::AddFolder(other, "Elsewhere");
    other.Save();
    (void)other.UnlockDatabase(false);
    other.Close();
    auto* retry = static_cast<gui::Button*>(box.FindChild("MsgButton" + std::to_string(IDRETRY)));
    ASSERT_NE(retry, nullptr);
    retry->Click();
  });
  RunCommand(*mf_, Command::kUndo);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_EQ(asked, "Cannot lock database 'Source' for exclusive access.");
  const Stored stored = ReadStored(source_->FileName());
  EXPECT_EQ(stored.folders, (std::vector<std::string>{"Mail", "Elsewhere"}));
  EXPECT_EQ(stored.mail_records, 1) << "the deletion undone";
  EXPECT_FALSE(source_->IsLocked());
}

INSTANTIATE_TEST_SUITE_P(Operations, OperationTest, ::testing::ValuesIn(kOperations),
                         [](const auto& operation) { return operation.param.name; });

}  // namespace
}  // namespace pelorin::shell
