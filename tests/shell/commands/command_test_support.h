/*
 * Runs the command tests against real TPwdBase files, with CommandTest as the fixture and
 * EngineWorkspace between the commands and the engine. A test calls OpenListed to write and open a
 * file, FillTree to build the nodes, Select to move to an item and Run to issue a command; Pump
 * then lets work run that the command posted. The workspace shares the window's tree and record
 * list and counts locks, unlocks and reloads, so a test can check that they balance.
 */
#pragma once

// The main window over real database files for the command tests: the databases in the
// discovery's list, the tree filled from it, and a workspace that changes them through the
// engine (a shared database is locked through its lock file and saved at once).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/model_test_support.h"
#include "gui/application/application.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "platform/text_time/clock.h"
#include "shell/commands/install_command_handlers.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_test_support.h"

namespace pelorin::shell::command_testing {

// Acts on shared databases: without ConcurrentWrite a lock succeeds without being taken, and
// unlock, save and reload do nothing. Both view pointers must be set first, since a reload
// dereferences them.
class EngineWorkspace : public TreeWorkspace {
 public:
  gui::TreeView* tree = nullptr;
  gui::ListView* list = nullptr;
  // Makes LockDatabase fail for a shared database before the engine is asked.
  bool refuse_locks = false;
  int locks = 0;
  int unlocks = 0;
  int reloads = 0;

  // A database is itself a TPwdFolder, so its own node would come back as a folder of itself; the
  // comparison turns that into a null folder. A node without an item gives an empty reference.
  TreeItemRef ItemOfNode(gui::TreeNode& node) override {
    TPwdItem* item = NodeItem(&node);
    if (item == nullptr) {
      return {};
    }
    auto* folder = dynamic_cast<TPwdFolder*>(item);
    TPwdBase* db = item->GetBase();
    return {db, folder == db ? nullptr : folder};
  }
  bool ReloadIfChangedByOthers(TPwdBase& db) override {
    if (!db.ConcurrentWrite()) {
      return false;
    }
    // The place in the tree by file name and GUID: a reload replaces the items.
    std::optional<TGuid> guid;
    std::string file;
    if (TPwdItem* item = NodeItem(tree->Selected())) {
      guid = item->Guid();
      file = item->GetBase()->FileName();
    }
    // Compares the counter in memory with the one in the file, so the tree is not cleared and
    // refilled when nobody else has saved.
    if (db.SaveCounter() == TPwdBase::ReadSaveCounter(db.FileName())) {
      return false;
    }
    // The views let go of the items before the engine replaces them, and the expanded nodes are
    // noted while the tree still has them. Reloading first would leave list, current folder and
    // tree pointing at items that are gone.
    RememberExpandedNodes(*tree);
    ShowFolderRecords(nullptr, *list);
    if (MainForm() != nullptr) MainForm()->Workspace().CurrentFolder = nullptr;
    tree->Clear();
    const bool reloaded = db.ReloadIfChangedByOthers();
    reloads += reloaded ? 1 : 0;
    // Runs whatever the reload returned, because the tree is already empty by now.
    FillDatabasesTree(*tree, {.select_database = file, .select_guid = guid});
    return reloaded;
  }
  // Ignores the caller's wait and passes 1 to the engine; only a lock really taken is counted.
  bool LockDatabase(TPwdBase& db, int, bool) override {
    if (!db.ConcurrentWrite()) {
      return true;
    }
    if (refuse_locks || !db.LockDatabase(1)) {
      return false;
    }
    ++locks;
    return true;
  }
  void UnlockDatabase(TPwdBase& db) override {
    if (db.ConcurrentWrite()) {
      ++unlocks;
      db.UnlockDatabase(false);
    }
  }
  void SaveIfModified(TPwdBase& db) override {
    if (db.ConcurrentWrite() && db.Modified()) {
      db.Save();
    }
  }
  void CloseDatabaseAndRefresh(TPwdBase& db) override { db.Close(); }
  void RemoveDatabase(TPwdBase&) override {}
  void ClearRecordList() override { ShowFolderRecords(nullptr, *list); }
};

class CommandTest : public testing::MainFormTest {
 protected:
  void InstallHandlers(MainFormHandlers& handlers) override {
    InstallCommandHandlers(handlers);
    AssignCommands(handlers);
    handlers.TreeSelectionChange = [](TMainForm& mf) { ShowFolderContents(mf, false); };
    handlers.GetListItemText = GetListItemText;
  }
  // The base class creates mf_, so it goes first; the workspace gets its views before commands can
  // reach it.
  void SetUp() override {
    MainFormTest::SetUp();
    workspace_.tree = mf_->Ui().Tree;
    workspace_.list = mf_->Ui().RecordList;
    SetTreeWorkspace(&workspace_);
  }
  // The workspace is a member of this fixture, so the global pointer to it is cleared before the
  // window and the fixture go.
  void TearDown() override {
    SetTreeWorkspace(nullptr);
    MainFormTest::TearDown();
  }

  // A database file with a password, listed and opened (shared when asked).
  TPwdBase& OpenListed(const std::string& file, const std::string& name, bool shared = false) {
    testing::WriteDatabase(Path(file), name, shared);
    auto db = std::make_unique<TPwdBase>();
    db->SetFileName(Path(file));
    db->Open(testing::kTestPassword);
    // Taken before the move: the list then owns the database, but the object stays where it is.
    TPwdBase& raw = *db;
    DatabaseList().push_back(std::move(db));
    return raw;
  }
  // Another program's view of the same file.
  std::unique_ptr<TPwdBase> OpenOther(const TPwdBase& db) {
    auto other = std::make_unique<TPwdBase>();
    other->SetFileName(db.FileName());
    other->Open(testing::kTestPassword);
    return other;
  }
  void FillTree() { ASSERT_TRUE(FillDatabasesTree(*mf_->Ui().Tree, {})); }
  void Select(TPwdItem* item) {
    gui::TreeNode* node = FindTreeNode(*mf_->Ui().Tree, item);
    ASSERT_NE(node, nullptr);
    mf_->Ui().Tree->Select(node);
    ShowFolderContents(*mf_, false);
  }
  void Run(Command command) { RunCommand(*mf_, command); }
  static void Pump() { gui::Application::Current()->ProcessMessages(); }

  EngineWorkspace workspace_;
  // Waiting for a lock another holds takes no real time.
  ManualClock clock_{0, std::chrono::system_clock::now()};
  // Declared after clock_, so the override ends before the clock it refers to is destroyed.
  ScopedClockOverride clock_override_{clock_};
};

// Folder names directly under a folder, in item order.
inline std::vector<std::string> FolderNames(TPwdFolder& folder) {
  std::vector<std::string> names;
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (auto* sub = dynamic_cast<TPwdFolder*>(item)) {
      names.push_back(sub->Name());
    }
  }
  return names;
}

// Field 0 of each record in item order, which need not be the order of the rows on screen;
// subfolders are skipped.
inline std::vector<std::string> RecordTitles(TPwdFolder& folder) {
  std::vector<std::string> titles;
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (auto* record = dynamic_cast<TPwdPassword*>(item)) {
      titles.push_back(model_testing::Text(*record, 0));
    }
  }
  return titles;
}

using model_testing::ChildFolder;

}  // namespace pelorin::shell::command_testing
