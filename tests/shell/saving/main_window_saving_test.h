#pragma once

// The main window over a database folder, with every handler installed, for the saving, closing
// and timer tests.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "database/support/model_test_support.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "shell/commands/installed_handlers_scope.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/program/shell_state.h"
#include "shell/saving/saving_test_support.h"

namespace pelorin::shell::testing {

// A database with a folder "Mail" holding one record.
// `shared`: with concurrent write access.
inline void WriteDatabaseWithFolder(const std::string& path, const std::string& name,
                                    bool shared = false) {
  TPwdBase base;
  base.SetFileName(path);
  base.SetPassword(kTestPassword);
  base.SetName(name);
  base.SetConcurrentWrite(shared);
  TPwdFolder* folder = pelorin::model_testing::AddFolder(base, "Mail");
  pelorin::model_testing::AddRecord(*folder, {{0, "first"}});
  base.Save();
  base.Close();
}

// A change the database must be saved for.
inline void Change(TPwdBase& db, const std::string& description) {
  db.SetDescription(description);
  db.SetModified(true);
}

// The main window with every handler installed over a database folder.
class MainWindowSavingTest : public SavingTest {
 protected:
  void SetUp() override {
    SavingTest::SetUp();
    SetUserFormatSettings(pelorin::model_testing::TestFormat());
    ShellRunState().LastChangeTick = 0;
    installed_.emplace();
    InstalledHandlersScope::Install();
    applet_ = std::make_unique<TApplet>();
    mf_ = NewMainForm(*applet_);
  }
  void TearDown() override {
    mf_->Ui().RecordList->SetTag(0);
    mf_->Ui().Tree->Clear();
    applet_.reset();
    installed_.reset();
    SavingTest::TearDown();
  }

  // The databases found and shown (the window's deferred start). A shown window runs the start
  // after its first paint, which may take more than one pass of the messages.
  void ShowDatabases() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
      App().ProcessMessages();
    } while (DatabaseList().empty() && std::chrono::steady_clock::now() < give_up);
  }
  TPwdBase& Listed(size_t index) { return *DatabaseList().at(index); }
  gui::TreeView& Tree() { return *mf_->Ui().Tree; }

  // Opens the database as the opening would and shows its folder "Mail" in the list.
  void OpenAndShowMail(TPwdBase& db) {
    db.Open(kTestPassword);
    ASSERT_TRUE(RebuildTreeAndList(Tree(), mf_->Ui().RecordList, {.rescan = false}));
    gui::TreeNode* node = FindTreeNode(Tree(), &db);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->ChildCount(), 1);  // "Mail"
    Tree().Select(node->Child(0));
    App().ProcessMessages();
    ASSERT_EQ(mf_->Ui().RecordList->RowCount(), 1);
    ASSERT_EQ(mf_->Workspace().CurrentDatabase, &db);
  }

  // The one database RJV1.dat, found, shown, open, its folder "Mail" on view.
  TPwdBase& OpenTheDatabase(const std::string& name, bool shared = false) {
    WriteDatabaseWithFolder(Path("RJV1.dat"), name, shared);
    ShowDatabases();
    TPwdBase& db = Listed(0);
    OpenAndShowMail(db);
    return db;
  }

  std::unique_ptr<TApplet> applet_;
  TMainForm* mf_ = nullptr;
  std::optional<InstalledHandlersScope> installed_;
};

}  // namespace pelorin::shell::testing
