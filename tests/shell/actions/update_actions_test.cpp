// The command states on the main window itself: the inputs read from the tree, the record list
// and the databases, the field copies by the record's rights with the toolbar's copy button,
// and the repeated close, which only the program's own loop sends.
#include "shell/actions/update_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/application/application.h"
#include "gui/application/messages.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tool_bar.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/menu.h"
#include "shell/actions/action_state_handlers.h"
#include "shell/actions/gather_action_inputs.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/folder_contents.h"
#include "shell/loop/message_loop.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_layout_tables.h"
#include "shell/mainwindow/main_form_seams.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;

class UpdateActionsWindowTest : public testing::DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    Handlers() = MainFormHandlers{};
    // Every command has a body here; the rules alone decide.
    for (auto& command : Handlers().commands) {
      command = [](TMainForm&) {};
    }
    // The toolbar's copy button runs the program's own handler: the first enabled field copy.
    Handlers().commands[static_cast<size_t>(Command::kCopyButton)] = CopyButtonCommand;
    Handlers().CopyField = [this](TMainForm&, int index) { copied_.push_back(index); };
    // The idle step's states, as the wiring gives them first.
    Handlers().UpdateActions = UpdateActions;
    InstallActionStateHandlers(Handlers());
    applet_ = std::make_unique<TApplet>();
    mf_ = NewMainForm(*applet_);
  }
  void TearDown() override {
    if (mf_ != nullptr) {
      mf_->Ui().RecordList->SetTag(0);
      mf_->Ui().Tree->Clear();
    }
    applet_.reset();
    Handlers() = MainFormHandlers{};
    DiscoveryTest::TearDown();
  }

  // An open database in the list of databases with a folder of two records, shown in the tree
  // as the database's node, the folder's and the expired-records node.
  void BuildDatabase() {
    auto owned = model_testing::NewOpenBase();
    db_ = owned.get();
    db_->SetName("Work");
    DatabaseList().push_back(std::move(owned));
    folder_ = AddFolder(*db_, "Mail");
    first_ = AddRecord(*folder_, {{0, "Webmail"}});
    AddRecord(*folder_, {{0, "Forum"}});
    gui::TreeView& tree = *mf_->Ui().Tree;
    db_node_ = tree.AddNode(nullptr, "Work", kOpenDatabaseImage, ItemData(db_));
    folder_node_ = tree.AddNode(db_node_, "Mail", kFolderImage, ItemData(folder_));
    marker_node_ = tree.AddNode(db_node_, "Expired", kExpiredRecordsImage, kExpiredRecordsMarker);
    db_->SetModified(false);
  }
  void ShowFolder() {
    mf_->Ui().Tree->Select(folder_node_);
    ShowFolderRecords(folder_, *mf_->Ui().RecordList);
  }
  // Field-copy actions as the clipboard's code makes them: a caption and the field's index.
  void MakeCopyActions(const std::vector<std::string>& names) {
    TPwdFieldsList& fields = *first_->GetFields();
    for (size_t i = 0; i < names.size(); ++i) {
      gui::Action* action = mf_->Ui().actCopyField[i];
      action->SetCaption("Copy " + names[i] + " to clipboard");
      action->SetTag(fields.FindByName(names[i])->Index());
      action->SetVisible(true);
    }
  }

  std::unique_ptr<TApplet> applet_;
  TMainForm* mf_ = nullptr;
  TPwdBase* db_ = nullptr;
  TPwdFolder* folder_ = nullptr;
  TPwdPassword* first_ = nullptr;
  gui::TreeNode* db_node_ = nullptr;
  gui::TreeNode* folder_node_ = nullptr;
  gui::TreeNode* marker_node_ = nullptr;
  std::vector<int> copied_;
};

TEST_F(UpdateActionsWindowTest, ReadsTheNodeTheRowsAndTheDatabaseFromTheWindow) {
  BuildDatabase();
  ActionInputs in = GatherActionInputs(*mf_);
  EXPECT_EQ(in.node, NodeKind::kNone);
  EXPECT_FALSE(in.db.exists);
  EXPECT_TRUE(in.any_database_open);
  EXPECT_FALSE(in.any_database_to_save);

  ShowFolder();
  mf_->Ui().RecordList->SetSelected(0, true);
  in = GatherActionInputs(*mf_);
  EXPECT_EQ(in.node, NodeKind::kFolder);
  EXPECT_TRUE(in.db.exists && in.db.open && in.db.right_admin && in.db.right_print);
  EXPECT_TRUE(in.item.insert && in.item.modify && in.item.remove && in.item.admin);
  EXPECT_EQ(in.selected_rows, 1);
  EXPECT_TRUE(in.record.exists && in.record.view && in.record.remove);
  EXPECT_EQ(SelectedRecord(*mf_), first_);
  EXPECT_TRUE(in.outermost_loop);
  EXPECT_TRUE(in.copy_field_has_handler);

  mf_->Ui().Tree->Select(marker_node_);
  EXPECT_EQ(GatherActionInputs(*mf_).node, NodeKind::kMarker);
  mf_->Ui().Tree->Select(db_node_);
  EXPECT_EQ(GatherActionInputs(*mf_).node, NodeKind::kDatabase);

  db_->SetModified(true);
  EXPECT_TRUE(GatherActionInputs(*mf_).any_database_to_save);
  db_->SetConcurrentWrite(true);
  in = GatherActionInputs(*mf_);
  EXPECT_FALSE(in.any_database_to_save);
  EXPECT_TRUE(in.db.concurrent_write);
}

TEST_F(UpdateActionsWindowTest, TheWindowFollowsTheSelection) {
  BuildDatabase();
  UpdateActions(*mf_);
  EXPECT_FALSE(mf_->Ui().actOpen->Enabled());  // nothing selected
  EXPECT_FALSE(mf_->Ui().actLocateRecord->Visible());

  mf_->Ui().Tree->Select(marker_node_);
  ShowFolderRecords(folder_, *mf_->Ui().RecordList);
  mf_->Ui().RecordList->SetSelected(1, true);
  UpdateActions(*mf_);
  EXPECT_TRUE(mf_->Ui().actLocateRecord->Visible());
  EXPECT_TRUE(mf_->Ui().actLocateRecord->Enabled());
  EXPECT_FALSE(mf_->Ui().actNewRecord->Enabled());
  EXPECT_FALSE(mf_->Ui().actProperties->Enabled());
  // The tree's menu: "Close" belongs to the database's own node.
  EXPECT_FALSE(mf_->Ui().TreeMenu->ItemVisible(1));
  EXPECT_FALSE(mf_->Ui().TreeMenu->ItemVisible(0));
  EXPECT_TRUE(mf_->Ui().TreeMenu->ItemVisible(2));

  mf_->Ui().Tree->Select(db_node_);
  mf_->Ui().RecordList->SetTag(0);
  UpdateActions(*mf_);
  EXPECT_FALSE(mf_->Ui().actLocateRecord->Visible());
  EXPECT_TRUE(mf_->Ui().TreeMenu->ItemVisible(1));
  EXPECT_TRUE(mf_->Ui().actClose->Enabled());
  EXPECT_TRUE(mf_->Ui().actNewFolder->Enabled());

  // Closed: "Open" instead of "Close", in the menu and as a command.
  db_->Close();
  UpdateActions(*mf_);
  EXPECT_TRUE(mf_->Ui().actOpen->Enabled());
  EXPECT_FALSE(mf_->Ui().actClose->Enabled());
  EXPECT_TRUE(mf_->Ui().TreeMenu->ItemVisible(0));
  EXPECT_FALSE(mf_->Ui().TreeMenu->ItemVisible(1));
  EXPECT_FALSE(mf_->Ui().TreeMenu->ItemVisible(4));
  db_->SetLoadFailed(true);
  UpdateActions(*mf_);
  EXPECT_FALSE(mf_->Ui().actOpen->Enabled());
  EXPECT_TRUE(mf_->Ui().TreeMenu->ItemVisible(4));
}

TEST_F(UpdateActionsWindowTest, AUserWithoutViewRightCopiesNoPasswordAndTheButtonRunsTheNext) {
  BuildDatabase();
  TPwdBaseUser* user = db_->Users().AddNew();
  user->SetName("reader");
  user->SetKind(kUserKindDatabaseUser);
  user->SetRights("IUD");
  db_->Login(user->Guid());
  ShowFolder();
  MakeCopyActions({"Password", "User name"});
  mf_->Ui().RecordList->SetSelected(0, true);
  UpdateActions(*mf_);
  EXPECT_FALSE(mf_->Ui().actCopyField[0]->Enabled());
  EXPECT_TRUE(mf_->Ui().actCopyField[1]->Enabled());
  EXPECT_EQ(mf_->State().CopyButtonAction, mf_->Ui().actCopyField[1]);
  EXPECT_TRUE(mf_->Ui().Toolbar->ButtonEnabled(kCopyFieldButton));
  EXPECT_EQ(mf_->Ui().Toolbar->ButtonHint(kCopyFieldButton), mf_->Ui().actCopyField[1]->Caption());
  mf_->Ui().Toolbar->ClickButton(kCopyFieldButton);
  EXPECT_EQ(copied_, std::vector<int>{1});

  // The administrator may copy both; the button takes the first.
  db_->Login(TGuid{});
  UpdateActions(*mf_);
  EXPECT_TRUE(mf_->Ui().actCopyField[0]->Enabled());
  EXPECT_EQ(mf_->State().CopyButtonAction, mf_->Ui().actCopyField[0]);

  // Two rows: nothing to copy, the button goes off with an empty tooltip.
  mf_->Ui().RecordList->SetSelected(1, true);
  UpdateActions(*mf_);
  EXPECT_FALSE(mf_->Ui().actCopyField[0]->Enabled());
  EXPECT_EQ(mf_->State().CopyButtonAction, nullptr);
  EXPECT_FALSE(mf_->Ui().Toolbar->ButtonEnabled(kCopyFieldButton));
  EXPECT_EQ(mf_->Ui().Toolbar->ButtonHint(kCopyFieldButton), "");
  // The field copies past the ones in use stay hidden.
  EXPECT_FALSE(mf_->Ui().actCopyField[2]->Visible());
}

TEST_F(UpdateActionsWindowTest, TheClipboardsCodeMayKeepTheFieldsOfTheCopiesItself) {
  BuildDatabase();
  TPwdBaseUser* user = db_->Users().AddNew();
  user->SetName("reader");
  user->SetKind(kUserKindDatabaseUser);
  user->SetRights("IUD");
  db_->Login(user->Guid());
  ShowFolder();
  MakeCopyActions({"User name", "Title"});
  const int32_t password = first_->GetFields()->FindByName("Password")->Index();
  const MainFormSeams saved = WindowSeams();
  // The second action copies the password, whatever its tag; an index out of range is no field.
  WindowSeams().CopyFieldIndex = [password](TMainForm&, int action) {
    return action == 1 ? password : 1000;
  };
  mf_->Ui().RecordList->SetSelected(0, true);
  UpdateActions(*mf_);
  WindowSeams() = saved;
  EXPECT_TRUE(mf_->Ui().actCopyField[0]->Enabled());
  EXPECT_FALSE(mf_->Ui().actCopyField[1]->Enabled());
}

TEST_F(UpdateActionsWindowTest, ACommandWithoutABodyStaysDisabled) {
  BuildDatabase();
  Handlers().commands[static_cast<size_t>(Command::kNewFolder)] = nullptr;
  Handlers().commands[static_cast<size_t>(Command::kRefresh)] = nullptr;
  mf_->Ui().Tree->Select(folder_node_);
  UpdateActions(*mf_);
  EXPECT_FALSE(mf_->Ui().actNewFolder->Enabled());
  EXPECT_FALSE(mf_->Ui().actRefresh->Enabled());
  EXPECT_TRUE(mf_->Ui().actNewRecord->Enabled());
  // A command of its own with a body keeps what its code gave it.
  mf_->Ui().actOptions->SetEnabled(false);
  UpdateActions(*mf_);
  EXPECT_FALSE(mf_->Ui().actOptions->Enabled());
}

TEST_F(UpdateActionsWindowTest, TheCloseIsRepeatedAfterTheDialogEndsNotWhileItIsOpen) {
  constexpr uint32_t kOpenDialog = gui::WM_USER + 77;
  int closes = 0;
  int closes_during_dialog = -1;
  TMainForm* mf = mf_;
  Handlers().MainFormMessage = [&](TMainForm& form, gui::Message& m) {
    if (m.msg == kOpenDialog) {
      auto dialog = gui::NewForm(form.Ui().Form, "Dialog");
      // The user leaves the program while the dialog is open; the window's states are
      // brought up to date from inside the dialog's loop (a popup, a folder shown ...).
      gui::QueueModalAnswer([&](gui::Form&) {
        form.State().Closing = true;
        UpdateActions(form);
        UpdateActions(form);
      });
      // The dialog's loop runs on (what was posted meanwhile is handled) until this answer.
      gui::QueueModalAnswer([](gui::Form& d) { d.SetModalResult(gui::kModalCancel); });
      dialog->ShowModal();
      closes_during_dialog = closes;
      return true;
    }
    if (m.msg == gui::WM_CLOSE) {
      // Refused: the outer loop asks again at its next idle pass; the third time ends it.
      if (++closes == 3) {
        gui::Application::Current()->Terminate();
      }
      return true;
    }
    return false;
  };
  mf->Ui().Form->PostMessage(kOpenDialog);
  RunModalLoop(applet_);
  mf_ = nullptr;  // freed with the application object
  EXPECT_EQ(closes_during_dialog, 0);
  EXPECT_EQ(closes, 3);
}

}  // namespace
}  // namespace pelorin::shell
