// The main window's field-copy actions: which fields they offer, what a copy puts on the
// clipboard and queues behind it, the rights and the action log, the reveal flag, and the
// wiring of the commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/file/log_client_link.h"
#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/application/application.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/state_report.h"
#include "gui/menus_keys/action.h"
#include "platform/text_time/clock.h"
#include "shell/clipboard/fake_clipboard.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/messages/main_form_message.h"
#include "shell/services/shell_services_impl.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::NewOpenBase;

constexpr int32_t kTitle = 0, kUserName = 1, kAccount = 2, kUrl = 3, kPassword = 8;

class CopyFieldActionsTest : public pelorin::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    Handlers() = MainFormHandlers{};
    Handlers().CopyField = CopyFieldAction;
    applet_ = std::make_unique<TApplet>();
    mf_ = NewMainForm(*applet_);
    AttachMainFormClipboard(*mf_, fake_);
    MakeDatabase();
    saved_log_ = EngineRunState().LogUserActionProc;
  }
  void MakeDatabase() {
    mf_->Ui().Tree->Clear();
    mf_->Ui().RecordList->SetTag(0);
    db_ = NewOpenBase();
    folder_ = AddFolder(*db_, "Mail");
    record_ = AddRecord(*folder_, {{kTitle, "Webmail"},
                                   {kUserName, "jdoe"},
                                   {kAccount, "acct-7"},
                                   {kUrl, "https://mail.example"},
                                   {kPassword, "s3cret"}});
  }
  void TearDown() override {
    EngineRunState().LogUserActionProc = saved_log_;
    DetachMainFormClipboard();
    mf_->Ui().RecordList->SetTag(0);
    mf_->Ui().Tree->Clear();
    applet_.reset();
    Handlers() = MainFormHandlers{};
    OffscreenTest::TearDown();
  }

  // The folder selected in the tree and shown in the list, with the record selected.
  void ShowFolder(TPwdFolder& folder) {
    mf_->Ui().Tree->Clear();
    gui::TreeNode* node = mf_->Ui().Tree->AddNode(nullptr, folder.Name(), -1, ItemData(&folder));
    mf_->Ui().Tree->Select(node);
    ShowFolderRecords(&folder, *mf_->Ui().RecordList);
    mf_->Workspace().CurrentDatabase = folder.GetBase();
    mf_->Workspace().CurrentFolder = &folder;
    if (mf_->Ui().RecordList->RowCount() > 0) mf_->Ui().RecordList->SetSelected(0, true);
    BuildCopyActions(*mf_);
  }
  std::vector<std::string> VisibleCaptions() {
    std::vector<std::string> captions;
    for (gui::Action* action : mf_->Ui().actCopyField) {
      if (action->Visible()) captions.push_back(action->Caption());
    }
    return captions;
  }
  // Copies through the action as the user would; then pastes twice, 300 ms apart.
  std::pair<std::optional<std::string>, std::optional<std::string>> CopyAndPasteTwice(int action) {
    mf_->Ui().actCopyField[static_cast<size_t>(action)]->Execute();
    clock_.Advance(300);
    std::optional<std::string> first = fake_.Paste();
    (void)MainFormClipboard().clipboard->ClearAfterPaste();
    clock_.Advance(300);
    std::optional<std::string> second = fake_.Paste();
    return {first, second};
  }
  void LogInWith(const std::string& rights) {
    TPwdBaseUser* user = db_->Users().AddNew();
    user->SetName("user");
    user->SetKind(kUserKindDatabaseUser);
    user->SetRights(rights);
    db_->Login(user->Guid());
  }

  ManualClock clock_{5000};
  ScopedClockOverride clock_scope_{clock_};
  testing::FakeClipboard fake_;
  std::unique_ptr<TApplet> applet_;
  TMainForm* mf_ = nullptr;
  std::unique_ptr<TPwdBase> db_;
  TPwdFolder* folder_ = nullptr;
  TPwdPassword* record_ = nullptr;
  TLogUserActionProc saved_log_;
};

TEST_F(CopyFieldActionsTest, TheDefaultFieldsGivePasswordFirstAndSkipTheTitle) {
  ShowFolder(*folder_);
  EXPECT_EQ(VisibleCaptions(),
            (std::vector<std::string>{"Copy Password to clipboard", "Copy User name to clipboard",
                                      "Copy Account to clipboard", "Copy URL to clipboard"}));
  for (int i = 0; i < 4; ++i) {
    const gui::Shortcut& key = mf_->Ui().actCopyField[static_cast<size_t>(i)]->GetShortcut();
    EXPECT_EQ(key.key, '1' + i);
    EXPECT_TRUE(key.shift.control);
  }
  // Nothing open selected: all nine hidden.
  mf_->Ui().Tree->Clear();
  BuildCopyActions(*mf_);
  EXPECT_TRUE(VisibleCaptions().empty());
  // A closed database selected.
  ShowFolder(*db_);
  EXPECT_EQ(VisibleCaptions().size(), 4u);
  mf_->Ui().RecordList->SetTag(0);
  db_->Close();
  BuildCopyActions(*mf_);
  EXPECT_TRUE(VisibleCaptions().empty());
}

TEST_F(CopyFieldActionsTest, AtMostNineFieldsAndATitleAloneGivesNone) {
  TPwdFieldsList& fields = *folder_->GetFields();
  for (int i = 0; i < 8; ++i) {
    fields.AddNew("Extra " + std::to_string(i), kDataTypeString, -1, kKindRegular);
  }
  fields.AddNew("Number", kDataTypeInteger, -1, kKindRegular);  // not copyable
  ShowFolder(*folder_);
  const std::vector<std::string> captions = VisibleCaptions();
  ASSERT_EQ(captions.size(), 9u);
  EXPECT_EQ(captions.back(), "Copy Extra 4 to clipboard");

  // A folder whose only text field is its title.
  TPwdFolder* plain = AddFolder(*db_, "Plain");
  plain->CreateOwnFields(0);
  TPwdFieldsList& own = *plain->GetFields();
  own.AddNew("Name", kDataTypeString, -1, kKindRegular);
  own.AddNew("Notes", kDataTypeString, -1, kKindMultiline);
  ShowFolder(*plain);
  EXPECT_TRUE(VisibleCaptions().empty());
}

TEST_F(CopyFieldActionsTest, CopyingQueuesTheFirstEntryOfTheOtherKind) {
  ShowFolder(*folder_);
  EXPECT_EQ(CopyAndPasteTwice(0), std::make_pair(std::optional<std::string>("s3cret"),
                                                 std::optional<std::string>("jdoe")));
  EXPECT_EQ(CopyAndPasteTwice(1), std::make_pair(std::optional<std::string>("jdoe"),
                                                 std::optional<std::string>("s3cret")));
  // Only visible and enabled entries count.
  mf_->Ui().actCopyField[1]->SetEnabled(false);
  EXPECT_EQ(CopyAndPasteTwice(0), std::make_pair(std::optional<std::string>("s3cret"),
                                                 std::optional<std::string>("acct-7")));
  mf_->Ui().actCopyField[2]->SetVisible(false);
  EXPECT_EQ(CopyAndPasteTwice(0),
            std::make_pair(std::optional<std::string>("s3cret"),
                           std::optional<std::string>("https://mail.example")));
  // The reveal flag is down after every read.
  for (const auto& field : folder_->GetFields()->Fields()) EXPECT_EQ(field->Bypass, 0);
}

TEST_F(CopyFieldActionsTest, RightsAndTheActionLogDecideWhatAPasswordCopies) {
  struct Case {
    const char* rights;
    bool logs_users;
    bool log_answers;
    std::optional<std::string> first;
    std::optional<std::string> second;
    int logged;
  };
  const Case cases[] = {
      {"V", false, true, "s3cret", "jdoe", 0},            // not a logging database
      {"V", true, true, "s3cret", "jdoe", 1},             // logged, then copied
      {"V", true, false, std::nullopt, std::nullopt, 1},  // the log refused: nothing copied
      {"IU", true, true, "******", "jdoe", 0},            // no right "V": masked, not logged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rights) + (c.logs_users ? " logging" : "") +
                 (c.log_answers ? "" : " refused"));
    int logged = 0;
    EngineRunState().LogUserActionProc = [&](TPwdBase&, int32_t action, const TGuid* item,
                                             int32_t field, const TGuid*, const std::string*,
                                             const std::string&) {
      EXPECT_EQ(action, kLogActionPasswordCopied);
      EXPECT_TRUE(item != nullptr && *item == record_->Guid());
      EXPECT_EQ(field, kPassword);
      ++logged;
      return c.log_answers;
    };
    MakeDatabase();
    db_->SetLogUserActions(c.logs_users);
    LogInWith(c.rights);
    ShowFolder(*folder_);
    const auto pasted = CopyAndPasteTwice(0);
    EXPECT_EQ(pasted.first, c.first);
    EXPECT_EQ(pasted.second, c.second);
    EXPECT_EQ(logged, c.logged);
    for (const auto& field : folder_->GetFields()->Fields()) EXPECT_EQ(field->Bypass, 0);
  }
}

// A secret copied from one of the program's edits (the generator's, a shown password) through
// the shell's service: one paste, nothing queued, withdrawn after the copy time.
TEST_F(CopyFieldActionsTest, ASecretFromAnEditIsPastedOnceAndWithdrawn) {
  ShellServicesImpl services;
  services.CopySecretToClipboard("G3n3rated!");
  EXPECT_FALSE(MainFormClipboard().clipboard->HasQueued());
  clock_.Advance(300);
  EXPECT_EQ(fake_.Paste(), "G3n3rated!");
  EXPECT_TRUE(MainFormClipboard().clipboard->ClearAfterPaste());
  clock_.Advance(300);
  EXPECT_EQ(fake_.Paste(), std::nullopt);

  services.CopySecretToClipboard("second");
  clock_.Advance(kClipboardWithdrawalMs);
  MainFormClipboard().clipboard->WithdrawIfExpired();
  EXPECT_FALSE(fake_.HoldsOurOffer());
  EXPECT_EQ(fake_.Paste(), std::nullopt);

  // Without the main window's clipboard the copy fails with a message of its own.
  DetachMainFormClipboard();
  EXPECT_THROW(services.CopySecretToClipboard("x"), Exception);
  AttachMainFormClipboard(*mf_, fake_);
}

// The state report's clipboard line, step by step: a copy with a value queued behind it, a
// request inside its monitor window, the end of the window, the paste that promotes the queued
// value (with a window of its own), the last paste, a new copy; none once the window has no
// clipboard.
TEST_F(CopyFieldActionsTest, TheStateReportTellsWhatTheClipboardHoldsAndWhenItMayBePasted) {
  auto clipboard_line = [] {
    const std::string report = gui::DescribeWindows();
    const size_t at = report.rfind("\nclipboard");
    if (at == std::string::npos) return std::string("(none)");
    return report.substr(at + 1, report.find('\n', at + 1) - at - 1);
  };
  ShowFolder(*folder_);
  EXPECT_EQ(clipboard_line(), "clipboard");
  struct Step {
    const char* what;
    uint32_t after_ms;  // on the clock before the step
    bool copy;          // the password copied, else a paste
    const char* line;
  };
  const Step steps[] = {
      {"copied", 0, true, "clipboard pending queued monitor-window"},
      {"pasted too soon", kClipboardMonitorWindowMs, false,
       "clipboard pending queued monitor-window monitor-warned"},
      {"pasted after the window", 1, false, "clipboard pending monitor-window monitor-warned"},
      {"the promoted value pasted after its window", kClipboardMonitorWindowMs + 1, false,
       "clipboard monitor-warned"},
      {"copied again", 0, true, "clipboard pending queued monitor-window"},
  };
  for (const Step& step : steps) {
    clock_.Advance(step.after_ms);
    if (step.copy) {
      mf_->Ui().actCopyField[0]->Execute();
    } else {
      (void)fake_.Paste();
    }
    EXPECT_EQ(clipboard_line(), step.line) << step.what;
  }
  DetachMainFormClipboard();
  EXPECT_EQ(clipboard_line(), "(none)");
  AttachMainFormClipboard(*mf_, fake_);
}

TEST_F(CopyFieldActionsTest, TheCommandsAreWiredThroughTheHandlers) {
  MainFormHandlers& h = Handlers();
  int earlier_ticks = 0;
  h.MainTimerTick = [&](TMainForm&) { ++earlier_ticks; };
  // The clipboard's handlers bring the field copy themselves.
  h.CopyField = nullptr;
  InstallClipboardHandlers(h);
  InstallMainFormMessageHandlers(h);
  AssignCommands(h);
  ShowFolder(*folder_);

  // The toolbar's copy button runs the first enabled entry.
  mf_->Ui().actCopyField[0]->SetEnabled(false);
  RunCommand(*mf_, Command::kCopyButton);

  // The main timer withdraws after its own work.
  h.MainTimerTick(*mf_);
  EXPECT_EQ(earlier_ticks, 1);
  EXPECT_TRUE(MainFormClipboard().clipboard->HasPending());
  clock_.Advance(kClipboardWithdrawalMs);
  h.MainTimerTick(*mf_);
  EXPECT_FALSE(MainFormClipboard().clipboard->HasPending());
  EXPECT_FALSE(fake_.HoldsOurOffer());

  RunCommand(*mf_, Command::kCopyButton);
  clock_.Advance(300);
  EXPECT_EQ(fake_.Paste(), "jdoe");
  gui::Application::Current()->ProcessMessages();

  // The clear after a paste comes through the main window's messages and offers the queued
  // value in its place.
  mf_->Ui().actCopyField[0]->SetEnabled(true);
  mf_->Ui().actCopyField[1]->Execute();
  clock_.Advance(300);
  EXPECT_EQ(fake_.Paste(), "jdoe");
  EXPECT_TRUE(fake_.HoldsOurOffer());
  const int offers = fake_.offers;
  gui::Application::Current()->ProcessMessages();
  EXPECT_EQ(fake_.offers, offers + 1) << "the queued value was not offered again";
  clock_.Advance(300);
  EXPECT_EQ(fake_.Paste(), "s3cret");
  gui::Application::Current()->ProcessMessages();
  EXPECT_FALSE(fake_.HoldsOurOffer());

  // "Clear clipboard" empties whatever the clipboard holds and says so.
  fake_.CopiedByOther("theirs");
  gui::QueueModalResult(1);
  RunCommand(*mf_, Command::kClearClipboard);
  EXPECT_EQ(fake_.clear_any, 1);
  EXPECT_FALSE(fake_.other_text.has_value());
}

}  // namespace
}  // namespace pelorin::shell
