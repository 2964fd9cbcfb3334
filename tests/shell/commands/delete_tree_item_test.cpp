// Deleting the selected database or folder of the tree, with scripted answers.
#include "shell/commands/delete_tree_item.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// A workspace over one database, recording what the command asked of it.
class FakeWorkspace : public TreeWorkspace {
 public:
  // Filled by the tests. Looking up a node that is not in it inserts an empty reference, so an
  // unknown node reads as no item.
  std::map<gui::TreeNode*, TreeItemRef> items;
  // The calls in the order they came in; the tests compare the whole list, which fixes the order
  // of the steps too.
  std::vector<std::string> calls;
  bool lock_result = true;
  bool open_when_list_cleared = false;
  TPwdBase* database = nullptr;

  TreeItemRef ItemOfNode(gui::TreeNode& node) override { return items[&node]; }
  bool ReloadIfChangedByOthers(TPwdBase&) override {
    calls.push_back("reload");
    return false;
  }
  bool LockDatabase(TPwdBase&, int seconds, bool forced) override {
    // A wait of 10 without force is noted as "lock 10", with force as "lock 10 forced".
    calls.push_back("lock " + std::to_string(seconds) + (forced ? " forced" : ""));
    return lock_result;
  }
  void UnlockDatabase(TPwdBase&) override { calls.push_back("unlock"); }
  void SaveIfModified(TPwdBase& db) override {
    // Notes whether there was something to save but writes nothing and leaves the modified flag as
    // it is.
    calls.push_back(db.Modified() ? "save modified" : "save");
  }
  void CloseDatabaseAndRefresh(TPwdBase&) override { calls.push_back("close and refresh"); }
  void RemoveDatabase(TPwdBase&) override { calls.push_back("remove"); }
  void ClearRecordList() override {
    // Noted at the moment of the call, because after the command the database is closed and the
    // order could no longer be seen.
    open_when_list_cleared = database != nullptr && database->IsOpen();
    calls.push_back("clear list");
  }
};

class DeleteTreeItemTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    // The handlers are global, so they start blank and this test adds just a counter for selection
    // changes.
    Handlers() = MainFormHandlers{};
    Handlers().TreeSelectionChange = [this](TMainForm&) { ++selection_changes_; };
    applet_ = std::make_unique<TApplet>();
    mf_ = NewMainForm(*applet_);
    base_ = std::make_unique<TPwdBase>();
    base_->SetName("Home");
    file_ = root_ + "/home.zdb";
    // The temporary stream closes the file at the end of the statement. The content is no real
    // database; the tests need the file to exist so that it can be deleted.
    std::ofstream(file_) << "database";
    base_->SetFileName(file_);
    workspace_.database = base_.get();
    db_node_ = mf_->Ui().Tree->AddNode(nullptr, "Home");
    workspace_.items[db_node_] = {base_.get(), nullptr};
  }
  void TearDown() override {
    // The applet goes while the handler that captures this fixture is still in place, and the
    // handlers are blanked afterwards, so none of them outlives the fixture.
    applet_.reset();
    Handlers() = MainFormHandlers{};
    OffscreenTest::TearDown();
  }
  void Answer(std::initializer_list<int> answers) {
    for (int a : answers) gui::QueueModalResult(a);
  }
  bool FileExists() const { return ::access(file_.c_str(), F_OK) == 0; }

  // Adds the folder to the database and, by hand, to the tree and the node map, then selects it.
  // Clearing the modified flag and the counter at the end makes later values come from the command
  // under test.
  TPwdFolder* AddFolder(const std::string& name) {
    auto* folder =
        static_cast<TPwdFolder*>(base_->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    folder->SetName(name);
    folder->Post();
    base_->SetModified(false);
    gui::TreeNode* node = mf_->Ui().Tree->AddNode(db_node_, name);
    workspace_.items[node] = {base_.get(), folder};
    mf_->Ui().Tree->Select(node);
    selection_changes_ = 0;
    return folder;
  }

  std::unique_ptr<TApplet> applet_;
  TMainForm* mf_ = nullptr;
  std::unique_ptr<TPwdBase> base_;
  std::string file_;
  FakeWorkspace workspace_;
  gui::TreeNode* db_node_ = nullptr;
  int selection_changes_ = 0;
};

TEST_F(DeleteTreeItemTest, NothingSelectedDoesNothing) {
  DeleteTreeItem(*mf_, workspace_);
  EXPECT_TRUE(workspace_.calls.empty());
  EXPECT_EQ(selection_changes_, 0);
}

TEST_F(DeleteTreeItemTest, ADatabaseIsDeletedOnlyAfterTwoYesAnswers) {
  // Setting a password leaves the database open without loading the file; the tests that need a
  // closed one leave this out.
  base_->SetPassword("secret");
  mf_->Ui().Tree->Select(db_node_);
  selection_changes_ = 0;
  // One run says No at the first question, the other at the second. Neither may delete the file,
  // and the workspace must not have been called at all.
  for (auto answers : {std::vector<int>{IDNO}, std::vector<int>{IDYES, IDNO}}) {
    for (int a : answers) gui::QueueModalResult(a);
    DeleteTreeItem(*mf_, workspace_);
    EXPECT_TRUE(FileExists());
    EXPECT_TRUE(base_->IsOpen()) << "No keeps it open and listed";
    EXPECT_TRUE(workspace_.calls.empty());
  }
  EXPECT_EQ(selection_changes_, 0);

  Answer({IDYES, IDYES});
  DeleteTreeItem(*mf_, workspace_);
  EXPECT_FALSE(FileExists());
  EXPECT_FALSE(base_->IsOpen());
  // The record list lets go of the database's records before they are freed.
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"clear list", "remove"}));
  // The list was cleared while the database was still open, and the check above shows it closed at
  // the end.
  EXPECT_TRUE(workspace_.open_when_list_cleared);
  EXPECT_EQ(mf_->Ui().Tree->TopCount(), 0);
  EXPECT_GE(selection_changes_, 1);
}

TEST_F(DeleteTreeItemTest, DeletingADatabaseNeedsTheAdministratorRightOrAFailedLoad) {
  mf_->Ui().Tree->Select(db_node_);
  // Closed: nobody has shown a right to it. No question is asked.
  EXPECT_THROW(DeleteTreeItem(*mf_, workspace_), Exception);
  EXPECT_TRUE(FileExists());
  EXPECT_TRUE(workspace_.calls.empty());

  // A database whose load failed can be deleted without logging on.
  base_->SetLoadFailed(true);
  Answer({IDYES, IDYES});
  DeleteTreeItem(*mf_, workspace_);
  EXPECT_FALSE(FileExists());
}

TEST_F(DeleteTreeItemTest, AFileThatCannotBeDeletedLeavesTheDatabaseListedAndClosed) {
  base_->SetPassword("secret");
  // The directory does not exist, so deleting the file fails after both questions were answered
  // with Yes.
  base_->SetFileName(root_ + "/missing/home.zdb");
  mf_->Ui().Tree->Select(db_node_);
  selection_changes_ = 0;
  Answer({IDYES, IDYES});
  EXPECT_THROW(DeleteTreeItem(*mf_, workspace_), SystemError);
  // The list is cleared and the database closed before the deletion is tried. After the failure it
  // is refreshed instead of removed, so its node stays.
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"clear list", "close and refresh"}));
  EXPECT_EQ(mf_->Ui().Tree->TopCount(), 1);
  EXPECT_EQ(selection_changes_, 1) << "the view follows after a failure too";
}

TEST_F(DeleteTreeItemTest, AFolderIsDeletedUnderTheLockAndSaved) {
  base_->SetPassword("secret");
  AddFolder("Mail");
  // A folder takes a single Yes, where a database takes two.
  Answer({IDYES});
  DeleteTreeItem(*mf_, workspace_);
  EXPECT_EQ(base_->GetItems()->Count(), 0);
  // The list lets go of the folder before the engine frees it.
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"reload", "lock 10", "reload", "clear list",
                                                        "save modified", "unlock"}));
  EXPECT_EQ(db_node_->ChildCount(), 0);
  EXPECT_GE(selection_changes_, 1);
}

TEST_F(DeleteTreeItemTest, NoOrAFailedLockKeepsTheFolder) {
  base_->SetPassword("secret");
  AddFolder("Mail");
  Answer({IDNO});
  DeleteTreeItem(*mf_, workspace_);
  // After No the reload before the question is the one call made; no lock was asked for.
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"reload"}));
  workspace_.calls.clear();
  workspace_.lock_result = false;
  Answer({IDYES});
  DeleteTreeItem(*mf_, workspace_);
  EXPECT_EQ(base_->GetItems()->Count(), 1);
  // No "unlock" follows a lock that was not taken, and the folder is left untouched.
  EXPECT_EQ(workspace_.calls, (std::vector<std::string>{"reload", "lock 10"}));
  EXPECT_FALSE(base_->Modified());
}

TEST_F(DeleteTreeItemTest, AFolderTheEngineRefusesLeavesTheDatabaseUnmodifiedAndUnlocked) {
  base_->SetPassword("secret");
  AddFolder("Mail");
  // A read-only database makes the engine throw in the middle of the deletion, when the lock is
  // already held.
  base_->SetReadOnly(true);
  Answer({IDYES});
  EXPECT_THROW(DeleteTreeItem(*mf_, workspace_), Exception);
  EXPECT_EQ(base_->GetItems()->Count(), 1);
  EXPECT_FALSE(base_->Modified());
  // The lock is released even though the exception goes on to the caller.
  EXPECT_EQ(workspace_.calls.back(), "unlock");
}

}  // namespace
}  // namespace pelorin::shell
