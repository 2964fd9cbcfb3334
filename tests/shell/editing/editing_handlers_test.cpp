// "New record..." and "Edit record..." of the main window, and the record list's double click
// and Enter, over the scripted record window.
#include "shell/editing/editing_handlers.h"

#include <gtest/gtest.h>

#include <memory>

#include "database/support/model_test_support.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/menus_keys/keys.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/clock.h"
#include "shell/actions/update_actions.h"
#include "shell/clipboard/fake_clipboard.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/folder_contents.h"
#include "shell/editing/scripted_record_window.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/program/app_options.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::SetText;
using model_testing::TextByName;

// Drives the record commands through the handler table and RunCommand, against a real main form
// over one database with one folder and one record. The record window is scripted: a test puts the
// text to type into window_ and queues the modal answer first, then fires the handler. Results are
// read back from the database records and the list's selection, and window_.built tells how often
// a record window was opened.
class EditingHandlersTest : public testing::DiscoveryTest {
 protected:
  // The folder must exist before the tree is filled, since the tree is then searched for its node.
  // mf_ is set ahead of the first ASSERT here, because GoogleTest runs TearDown even after a fatal
  // failure in SetUp.
  void SetUp() override {
    DiscoveryTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    Handlers() = MainFormHandlers{};
    InstallEditingHandlers(Handlers());
    AssignCommands(Handlers());
    Handlers().TreeSelectionChange = [](TMainForm& mf) { ShowFolderContents(mf, true); };
    applet_ = std::make_unique<TApplet>();
    mf_ = NewMainForm(*applet_);
    testing::WriteDatabase(Path("RJV1.dat"), "Alpha");
    static_cast<void>(RefreshDatabases({}));
    TPwdBase& db = *DatabaseList().front();
    db.Open(testing::kTestPassword);
    mail_ = AddFolder(db, "Mail");
    AddRecord(*mail_, {{0, "first"}});
    ASSERT_TRUE(FillDatabasesTree(*mf_->Ui().Tree, {}));
    mf_->Ui().Tree->Select(FindTreeNode(*mf_->Ui().Tree, mail_));
    ShowFolderContents(*mf_, true);
    ASSERT_EQ(mf_->Ui().RecordList->RowCount(), 1);
    UpdateActions(*mf_);
  }
  // The list and the tree are reached through mf_, so they are dealt with before applet_ is
  // released.
  void TearDown() override {
    mf_->Ui().RecordList->SetTag(0);
    mf_->Ui().Tree->Clear();
    applet_.reset();
    Handlers() = MainFormHandlers{};
    DiscoveryTest::TearDown();
  }
  // Indexes the records of the whole database, not the rows of the list control. A test that
  // passes a list row relies on both having the same order.
  TPwdPassword* Row(int row) {
    return static_cast<TPwdPassword*>(mail_->GetBase()->Records().GetItem(row));
  }

  // Declared ahead of slot_, which takes its address and is destroyed first.
  ScriptedRecordWindow window_;
  gui::ServiceSlot<gui::EditorServices> slot_{gui::Services().editors, &window_};
  std::unique_ptr<TApplet> applet_;
  TMainForm* mf_ = nullptr;
  TPwdFolder* mail_ = nullptr;
};

TEST_F(EditingHandlersTest, DoubleClickAndEnterEditTheSelectedRecord) {
  mf_->Ui().RecordList->SetSelected(0, true);
  // The loop computes the action states once the selection changed.
  UpdateActions(*mf_);
  // Field id 1 is the user name; StoreFieldValues writes this text into it when the window's
  // values are stored.
  window_.typed = {{1, "by click"}};
  gui::QueueModalResult(gui::kModalOk);
  Handlers().RecordListDoubleClick(*mf_);
  EXPECT_EQ(window_.built, 1);
  EXPECT_EQ(TextByName(*Row(0), "User name"), "by click");
  EXPECT_TRUE(mf_->Ui().RecordList->Selected(0)) << "the edited record stays selected";
  window_.typed = {{1, "by key"}};
  gui::QueueModalResult(gui::kModalOk);
  // The handler takes the key by reference and sets it to 0 once it has used it.
  int key = gui::key::kReturn;
  Handlers().RecordListKeyDown(*mf_, key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(window_.built, 2);
  EXPECT_EQ(TextByName(*Row(0), "User name"), "by key");
  // Without a selected row there is nothing to edit.
  mf_->Ui().RecordList->ClearSelection();
  RunCommand(*mf_, Command::kEditRecord);
  EXPECT_EQ(window_.built, 2);
}

TEST_F(EditingHandlersTest, NewRecordGoesIntoTheSelectedFolderAndIsShown) {
  gui::QueueModalResult(gui::kModalOk);
  window_.typed = {{0, "second"}};
  RunCommand(*mf_, Command::kNewRecord);
  EXPECT_EQ(mail_->GetItems()->Count(), 2);
  ASSERT_EQ(mf_->Ui().RecordList->RowCount(), 2) << "the list was not rebuilt";
  // The ASSERT below keeps a missing current row from being used as a record index.
  const int current = mf_->Ui().RecordList->CurrentRow();
  ASSERT_GE(current, 0);
  EXPECT_EQ(TextByName(*Row(current), "Title"), "second");
  EXPECT_TRUE(mf_->Ui().RecordList->Selected(current));
}

// "DblClickAction" 1 makes the double click copy the first field (the password with the default
// fields) instead of opening the record window; any other value edits.
TEST_F(EditingHandlersTest, DoubleClickCopiesTheFirstFieldWhenTheOptionSaysSo) {
  constexpr int32_t kUserName = 1, kPassword = 8;
  SetText(*Row(0), kUserName, "jdoe");
  SetText(*Row(0), kPassword, "s3cret");
  ManualClock clock(5000);
  const ScopedClockOverride clock_scope(clock);
  testing::FakeClipboard clipboard;
  AttachMainFormClipboard(*mf_, clipboard);
  Handlers().CopyField = CopyFieldAction;
  // The options outlive this test, so the value is put back at the end. The loop uses EXPECT
  // rather than ASSERT, so a failed check cannot skip that.
  const int32_t saved_action = MainWindowOptions().DblClickAction;
  struct Case {
    int32_t action;
    bool copies;
  };
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
    SCOPED_TRACE(c.action);
    MainWindowOptions().DblClickAction = c.action;
    mf_->Ui().RecordList->SetSelected(0, true);
    BuildCopyActions(*mf_);
    UpdateActions(*mf_);
    // Both counters run on across the cases, so differences are compared: action 1 gives 0 windows
    // and 1 offer, actions 0 and 2 give 1 window and 0 offers.
    const int built = window_.built;
    const int offers = clipboard.offers;
    // A copying case shows no record window, so it gets no answer.
    if (!c.copies) gui::QueueModalResult(gui::kModalCancel);
    Handlers().RecordListDoubleClick(*mf_);
    EXPECT_EQ(window_.built - built, c.copies ? 0 : 1) << "record window shown";
    EXPECT_EQ(clipboard.offers - offers, c.copies ? 1 : 0) << "clipboard offers";
    if (c.copies) {
      clock.Advance(300);
      EXPECT_EQ(clipboard.Paste(), std::optional<std::string>("s3cret"));
    }
  }
  MainWindowOptions().DblClickAction = saved_action;
  // The clipboard is a local of this test and is detached before it goes out of scope.
  DetachMainFormClipboard();
}

}  // namespace
}  // namespace pelorin::shell
