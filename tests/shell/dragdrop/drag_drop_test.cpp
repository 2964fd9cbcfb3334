// Dragging folders and records in the main window's tree, between databases, and files dropped
// from other programs: what is accepted where, what a drop does, and that every drag resumes the
// automatic refresh exactly once.
#include "gui/clipboard_drag/drag_drop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/model_test_support.h"
#include "gui/application/messages.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/popup_menu.h"
#include "gui/services/auto_refresh.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/tree_workspace.h"
#include "shell/dragdrop/drag_state.h"
#include "shell/dragdrop/file_drop.h"
#include "shell/dragdrop/install_drag_drop_handlers.h"
#include "shell/dragdrop/item_drop.h"
#include "shell/dragdrop/tree_drag.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_test_support.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::ChildFolder;
using model_testing::RecordCount;
using testing::kTestPassword;
using testing::WriteDatabase;

gui::TreeNode* FindNode(gui::TreeNode& node, const std::string& caption) {
  if (node.Text() == caption) return &node;
  for (int i = 0; i < node.ChildCount(); ++i) {
    if (gui::TreeNode* found = FindNode(*node.Child(i), caption)) return found;
  }
  return nullptr;
}

// A workspace that records the locks asked of it and refuses those of one database.
class LockRecorder : public TreeWorkspace {
 public:
  std::vector<std::string> calls;
  TPwdBase* refuse = nullptr;

  TreeItemRef ItemOfNode(gui::TreeNode&) override { return {}; }
  bool ReloadIfChangedByOthers(TPwdBase&) override { return false; }
  bool LockDatabase(TPwdBase& db, int seconds, bool) override {
    calls.push_back("lock " + db.Name() + " " + std::to_string(seconds));
    return &db != refuse;
  }
  void UnlockDatabase(TPwdBase& db) override { calls.push_back("unlock " + db.Name()); }
  void SaveIfModified(TPwdBase&) override {}
  void CloseDatabaseAndRefresh(TPwdBase&) override {}
  void RemoveDatabase(TPwdBase&) override {}
  void ClearRecordList() override {}
};

class DragDropTest : public testing::MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    mf_->Ui().Form->SetSize(900, 700);
    mf_->Ui().Form->Show();
    SetCopyKeyProbe([this] { return ctrl_; });

    WriteDatabase(Path("RJV1.dat"), "Alpha");
    WriteDatabase(Path("RJV2.dat"), "Beta");
    WriteDatabase(Path("RJV3.dat"), "Gamma");
    (void)RefreshDatabases({});
    for (const auto& d : DatabaseList()) {
      if (d->Name() == "Alpha") alpha_ = d.get();
      if (d->Name() == "Beta") beta_ = d.get();
    }
    ASSERT_NE(alpha_, nullptr);
    ASSERT_NE(beta_, nullptr);
    alpha_->Open(kTestPassword);
    beta_->Open(kTestPassword);
    TPwdFolder* mail = AddFolder(*alpha_, "Mail");
    AddRecord(*mail, {{0, "one"}});
    AddRecord(*mail, {{0, "two"}});
    AddFolder(*AddFolder(*alpha_, "Work"), "Deep");
    AddFolder(*beta_, "Inbox");
    alpha_->SetModified(false);
    beta_->SetModified(false);
    Fill();
  }
  void TearDown() override {
    SetCopyKeyProbe(nullptr);
    SetTreeWorkspace(nullptr);
    DragState() = DragDropState{};
    while (AutoRefreshLock() > 0) UnlockAutoRefresh();
    MainFormTest::TearDown();
  }

  void Fill() {
    (void)FillDatabasesTree(*mf_->Ui().Tree, {});
    for (int i = 0; i < mf_->Ui().Tree->TopCount(); ++i) Expand(*mf_->Ui().Tree->Top(i));
  }
  static void Expand(gui::TreeNode& node) {
    node.SetExpanded(true);
    for (int i = 0; i < node.ChildCount(); ++i) Expand(*node.Child(i));
  }
  gui::TreeNode* Node(const std::string& caption) {
    for (int i = 0; i < mf_->Ui().Tree->TopCount(); ++i) {
      if (gui::TreeNode* found = FindNode(*mf_->Ui().Tree->Top(i), caption)) return found;
    }
    ADD_FAILURE() << "no node " << caption;
    return nullptr;
  }
  // A screen point over the node (the tree is searched for it line by line).
  gui::Point Over(gui::TreeNode* node) {
    mf_->Ui().Tree->EnsureVisible(node);
    const gui::Size size = mf_->Ui().Tree->ClientSize();
    for (int y = 0; y < size.height; ++y) {
      if (mf_->Ui().Tree->NodeAt({size.width / 2, y}) == node) {
        return gui::ClientToScreen(*mf_->Ui().Tree, {size.width / 2, y});
      }
    }
    ADD_FAILURE() << "node not shown: " << node->Text();
    return {};
  }
  gui::Point OverRow(int row) {
    const gui::Size size = mf_->Ui().RecordList->ClientSize();
    for (int y = 0; y < size.height; ++y) {
      if (mf_->Ui().RecordList->RowAt({size.width / 2, y}) == row) {
        return gui::ClientToScreen(*mf_->Ui().RecordList, {size.width / 2, y});
      }
    }
    ADD_FAILURE() << "row not shown: " << row;
    return {};
  }
  // Shows the folder's records and selects them all.
  void SelectRecordsOf(const std::string& caption) {
    mf_->Ui().Tree->Select(Node(caption));
    ShowFolderContents(*mf_, false);
    mf_->Ui().RecordList->SelectAll();
  }
  bool DragFolderOver(const std::string& source, const std::string& target) {
    EXPECT_TRUE(TreeBeginDrag(*mf_, *Node(source)));
    bool stop = false;
    return TreeDragOver(*mf_, Over(Node(target)), stop);
  }
  bool DragRecordsOver(const std::string& folder, const std::string& target) {
    SelectRecordsOf(folder);
    EXPECT_TRUE(RecordListBeginDrag(*mf_));
    bool stop = false;
    return TreeDragOver(*mf_, Over(Node(target)), stop);
  }
  void ExpectIdle() {
    EXPECT_EQ(AutoRefreshLock(), 0);
    EXPECT_FALSE(DragState().FolderDragging);
    EXPECT_FALSE(DragState().RecordDragging);
    EXPECT_EQ(mf_->Ui().Tree->DropTarget(), nullptr);
  }

  TPwdBase* alpha_ = nullptr;
  TPwdBase* beta_ = nullptr;
  bool ctrl_ = false;
};

TEST_F(DragDropTest, WhereAFolderMayBeDropped) {
  struct Case {
    const char* source;
    const char* target;
    bool ctrl;
    bool accepted;
  };
  const Case cases[] = {
      {"Work", "Mail", false, true},     // another folder
      {"Work", "Beta", false, true},     // another open database
      {"Work", "Inbox", false, true},    // a folder of another database
      {"Work", "Work", false, false},    // itself
      {"Work", "Deep", false, false},    // its own child
      {"Work", "Deep", true, false},     // its own child, also when copied
      {"Deep", "Work", false, false},    // its present parent: a move changes nothing
      {"Deep", "Work", true, true},      // ... a copy does
      {"Work", "Alpha", false, false},   // its present parent, the database
      {"Work", "Gamma", false, false},   // a closed database
      {"Alpha", "Beta", false, true},    // a database onto a database (the drop does nothing)
      {"Alpha", "Inbox", false, false},  // a database onto a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target + (c.ctrl ? " (Ctrl)" : ""));
    ctrl_ = c.ctrl;
    EXPECT_EQ(DragFolderOver(c.source, c.target), c.accepted);
    EXPECT_EQ(mf_->Ui().Tree->DropTarget() != nullptr, c.accepted);
    EXPECT_EQ(AutoRefreshLock(), 1);
    CancelDrag(*mf_);
    ExpectIdle();
  }
}

TEST_F(DragDropTest, WhereRecordsMayBeDropped) {
  EXPECT_FALSE(DragRecordsOver("Mail", "Mail"));  // their own folder
  CancelDrag(*mf_);
  EXPECT_TRUE(DragRecordsOver("Mail", "Work"));
  CancelDrag(*mf_);
  EXPECT_TRUE(DragRecordsOver("Mail", "Beta"));
  CancelDrag(*mf_);
  EXPECT_FALSE(DragRecordsOver("Mail", "Gamma"));
  CancelDrag(*mf_);
  ExpectIdle();
}

TEST_F(DragDropTest, DropsMoveOrCopyFoldersAndRecords) {
  // A folder moved into another database, with its subtree.
  ASSERT_TRUE(DragFolderOver("Work", "Inbox"));
  FolderDrop(*mf_);
  ExpectIdle();
  EXPECT_EQ(ChildFolder(*alpha_, "Work"), nullptr);
  TPwdFolder* moved = ChildFolder(*ChildFolder(*beta_, "Inbox"), "Work");
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(ChildFolder(*moved, "Deep"), nullptr);
  EXPECT_TRUE(beta_->Modified());
  // The moved folder is selected where it is now.
  EXPECT_EQ(NodeItem(mf_->Ui().Tree->Selected()), moved);

  // A folder copied with Ctrl.
  ctrl_ = true;
  ASSERT_TRUE(DragFolderOver("Deep", "Inbox"));
  FolderDrop(*mf_);
  ExpectIdle();
  EXPECT_NE(ChildFolder(*moved, "Deep"), nullptr);
  EXPECT_NE(ChildFolder(*ChildFolder(*beta_, "Inbox"), "Deep"), nullptr);

  // Records moved within a database, then copied into another one.
  ctrl_ = false;
  ASSERT_TRUE(DragRecordsOver("Mail", "Alpha"));
  RecordsDrop(*mf_);
  ExpectIdle();
  EXPECT_EQ(RecordCount(*ChildFolder(*alpha_, "Mail")), 0);
  EXPECT_EQ(RecordCount(*alpha_), 2);
  ctrl_ = true;
  ASSERT_TRUE(DragRecordsOver("Alpha", "Inbox"));
  RecordsDrop(*mf_);
  ExpectIdle();
  EXPECT_EQ(RecordCount(*alpha_), 2);
  EXPECT_EQ(RecordCount(*ChildFolder(*beta_, "Inbox")), 2);
}

TEST_F(DragDropTest, ADatabaseDroppedOnADatabaseChangesNothing) {
  ASSERT_TRUE(DragFolderOver("Alpha", "Beta"));
  FolderDrop(*mf_);
  ExpectIdle();
  EXPECT_FALSE(alpha_->Modified());
  EXPECT_FALSE(beta_->Modified());
  EXPECT_NE(ChildFolder(*alpha_, "Work"), nullptr);
}

TEST_F(DragDropTest, EveryDragResumesTheAutomaticRefreshOnce) {
  // A release where nothing took the drop.
  EXPECT_FALSE(DragFolderOver("Work", "Work"));
  FolderDrop(*mf_);
  ExpectIdle();
  EXPECT_FALSE(DragRecordsOver("Mail", "Mail"));
  RecordsDrop(*mf_);
  ExpectIdle();
  // Escape: the drag is over, and the release that follows does nothing more.
  ASSERT_TRUE(DragFolderOver("Work", "Mail"));
  CancelDrag(*mf_);
  ExpectIdle();
  bool stop = false;
  EXPECT_FALSE(TreeDragOver(*mf_, Over(Node("Mail")), stop));
  EXPECT_TRUE(stop);
  FolderDrop(*mf_);
  CancelDrag(*mf_);
  ExpectIdle();
  EXPECT_NE(ChildFolder(*alpha_, "Work"), nullptr);
  // A drop whose lock is refused, and one that raises.
  LockRecorder workspace;
  workspace.refuse = beta_;
  SetTreeWorkspace(&workspace);
  ASSERT_TRUE(DragFolderOver("Work", "Inbox"));
  FolderDrop(*mf_);
  ExpectIdle();
  SetTreeWorkspace(nullptr);
  // The automatic refresh held by others is left as it was.
  LockAutoRefresh();
  ASSERT_TRUE(DragFolderOver("Work", "Mail"));
  FolderDrop(*mf_);
  EXPECT_EQ(AutoRefreshLock(), 1);
  UnlockAutoRefresh();
}

TEST_F(DragDropTest, ARefusedSecondLockReleasesTheFirst) {
  LockRecorder workspace;
  SetTreeWorkspace(&workspace);
  // Records of Alpha onto Beta: Beta (the target) is locked first, then Alpha.
  workspace.refuse = alpha_;
  ASSERT_TRUE(DragRecordsOver("Mail", "Inbox"));
  RecordsDrop(*mf_);
  ExpectIdle();
  EXPECT_EQ(workspace.calls,
            (std::vector<std::string>{"lock Beta 10", "lock Alpha 10", "unlock Beta"}));
  EXPECT_EQ(RecordCount(*ChildFolder(*alpha_, "Mail")), 2);
  EXPECT_EQ(RecordCount(*ChildFolder(*beta_, "Inbox")), 0);

  // A refused first lock takes no second one.
  workspace.calls.clear();
  workspace.refuse = beta_;
  ASSERT_TRUE(DragFolderOver("Work", "Inbox"));
  FolderDrop(*mf_);
  ExpectIdle();
  EXPECT_EQ(workspace.calls, (std::vector<std::string>{"lock Beta 10"}));
  EXPECT_NE(ChildFolder(*alpha_, "Work"), nullptr);

  // Both held: released after the drop, the source's first.
  workspace.calls.clear();
  workspace.refuse = nullptr;
  ASSERT_TRUE(DragFolderOver("Work", "Inbox"));
  FolderDrop(*mf_);
  ExpectIdle();
  EXPECT_EQ(workspace.calls, (std::vector<std::string>{"lock Beta 10", "lock Alpha 10",
                                                       "unlock Alpha", "unlock Beta"}));
  EXPECT_EQ(ChildFolder(*alpha_, "Work"), nullptr);
}

TEST_F(DragDropTest, DroppedFileNamesKeepLineBreaks) {
  const std::vector<std::string> files = {root_ + "/line\nbreak.txt", root_ + "/cr\r\nlf.txt",
                                          root_ + "/plain.txt"};
  // Onto a folder node.
  EXPECT_TRUE(FilesDragOver(*mf_, Over(Node("Inbox"))));
  EXPECT_EQ(mf_->Ui().Tree->DropTarget(), Node("Inbox"));
  FilesDrop(*mf_, files, Over(Node("Inbox")));
  EXPECT_EQ(mf_->Ui().Tree->DropTarget(), nullptr);
  EXPECT_EQ(DragState().DroppedFiles, files);
  EXPECT_EQ(DragState().DroppedOn.database, beta_);
  EXPECT_EQ(DragState().DroppedOn.folder, ChildFolder(*beta_, "Inbox")->Guid());
  EXPECT_FALSE(DragState().DroppedOn.record.has_value());
  EXPECT_EQ(NodeItem(mf_->Ui().Tree->Selected()), ChildFolder(*beta_, "Inbox"));

  // Onto a record's row.
  SelectRecordsOf("Mail");
  mf_->Ui().RecordList->ClearSelection();
  FilesDragEnter(*mf_);
  EXPECT_TRUE(FilesDragOver(*mf_, OverRow(1)));
  EXPECT_EQ(mf_->Ui().RecordList->DropTargetRow(), 1);
  EXPECT_EQ(mf_->Ui().Tree->DropTarget(), nullptr);
  FilesDrop(*mf_, files, OverRow(1));
  EXPECT_EQ(mf_->Ui().RecordList->DropTargetRow(), -1);
  EXPECT_EQ(DragState().DroppedFiles, files);
  ASSERT_TRUE(DragState().DroppedOn.record.has_value());
  EXPECT_EQ(*DragState().DroppedOn.record, alpha_->Records().GetItem(1)->Guid());

  // The message hands them on once, to the record editing (whose window this test has none
  // of: that is reported, and the box is closed).
  gui::QueueModalResult(IDOK);
  gui::Message message{nullptr, kFilesDroppedMessage, 0, 0, 0};
  EXPECT_TRUE(FilesDroppedMessage(*mf_, message));
  EXPECT_TRUE(DragState().DroppedFiles.empty());

  // A closed database takes nothing.
  EXPECT_FALSE(FilesDragOver(*mf_, Over(Node("Gamma"))));
  EXPECT_EQ(mf_->Ui().Tree->DropTarget(), nullptr);
}

TEST_F(DragDropTest, TheMainWindowTakesFilesThroughItsDropTarget) {
  InstallDragDropHandlers(Handlers());
  Handlers().InitMainForm(*mf_);
  const std::vector<std::string> files = {root_ + "/a\nb"};
  EXPECT_FALSE(gui::DropFilesAt(*mf_->Ui().Form, files, Over(Node("Gamma"))));
  EXPECT_TRUE(DragState().DroppedFiles.empty());
  EXPECT_TRUE(gui::DropFilesAt(*mf_->Ui().Form, files, Over(Node("Mail"))));
  EXPECT_EQ(DragState().DroppedFiles, files);
}

}  // namespace
}  // namespace pelorin::shell
