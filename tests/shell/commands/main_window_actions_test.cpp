// Every action of the main window, with all handlers installed, reaches its command; the
// commands that are another folder's work call that folder's service.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "database/attachments/record_attachments.h"
#include "database/items/pwd_password.h"
#include "gui/controls/edit.h"
#include "gui/desktop/open_document.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/services/editor_services.h"
#include "gui/services/integration_services.h"
#include "gui/services/report_services.h"
#include "gui/services/service_registry.h"
#include "shell/commands/database_folder/database_properties_link.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/main_form_layout_tables.h"
#include "shell/saving/main_window_saving_test.h"

namespace pelorin::shell {
namespace {

// The commands that have no body yet: they belong to work that is not built (their actions stay
// disabled until it is).
const std::set<Command> kNotBuilt = {};

// A dialog with nothing in it but a captioned form, handed out by RecordingReports. When a command
// runs it modally, the fixture's fallback answer logs "shown " and this caption, so the log proves
// that the dialog was run and not merely created.
class RecordedDialog : public gui::DataExchangeDialog {
 public:
  explicit RecordedDialog(const std::string& caption) : form_(gui::NewForm(nullptr, caption)) {}
  gui::Form& DialogForm() override { return *form_; }

 private:
  std::unique_ptr<gui::Form> form_;
};

// What the other folders were asked to do, in order.
struct ServiceLog {
  // One list shared by the three recording services, the document opener and the modal fallback,
  // so a test can compare the order of calls across all of them. It is cleared before each command
  // under test.
  std::vector<std::string> calls;
};

// Logs each request with the argument the tests compare and gives back a negative or default-built
// answer; the item or files it is handed stay unchanged.
class RecordingEditors : public gui::EditorServices {
 public:
  explicit RecordingEditors(ServiceLog& log) : log_(log) {}
  bool EditPermissions(TPwdItem&, const std::string& title, bool) override {
    log_.calls.push_back("EditPermissions " + title);
    return false;
  }
  void ExtractAttachments(const std::vector<TPwdFileAttach*>& files) override {
    // Only the count is logged: two files give "ExtractAttachments 2".
    log_.calls.push_back("ExtractAttachments " + std::to_string(files.size()));
  }
  OptionsOutcome ShowOptionsDialog(gui::Form*, int page) override {
    log_.calls.push_back("ShowOptionsDialog " + std::to_string(page));
    return {};
  }
  std::unique_ptr<gui::FolderPropertiesCommon> ShowFolderProperties(gui::Form*) override {
    log_.calls.push_back("ShowFolderProperties");
    // The dialog carries its form and name edit, the other members keep their defaults. The form's
    // caption is what the modal fallback logs as "shown Folder properties".
    auto dialog = std::make_unique<gui::FolderPropertiesCommon>();
    dialog->Form = gui::NewForm(nullptr, "Folder properties");
    dialog->NameEdit = gui::NewEdit(*dialog->Form);
    return dialog;
  }

 private:
  ServiceLog& log_;
};

class RecordingReports : public gui::ReportServices {
 public:
  explicit RecordingReports(ServiceLog& log) : log_(log) {}
  // The answer of SelectImportFile. With false the import must end there; with true the options
  // dialog must be run next.
  bool file_chosen = false;
  std::unique_ptr<gui::DataExchangeDialog> ShowExportDialog(gui::Form*) override {
    log_.calls.push_back("ShowExportDialog");
    return std::make_unique<RecordedDialog>("Export records to file");
  }
  std::unique_ptr<gui::DataExchangeDialog> ShowImportDialog(gui::Form*) override {
    log_.calls.push_back("ShowImportDialog");
    return std::make_unique<RecordedDialog>("Import options");
  }
  bool SelectImportFile(gui::DataExchangeDialog&) override {
    log_.calls.push_back("SelectImportFile");
    return file_chosen;
  }

 private:
  ServiceLog& log_;
};

class RecordingIntegration : public gui::IntegrationServices {
 public:
  explicit RecordingIntegration(ServiceLog& log) : log_(log) {}
  void RunInstallWizard(gui::Form*, bool quick) override {
    // The quick flag is part of the entry, so the quick-install case, which expects a plain
    // "RunInstallWizard", fails if the wizard is started in quick mode.
    log_.calls.push_back(quick ? "RunInstallWizard quick" : "RunInstallWizard");
  }
  void RunSyncDialog(gui::Form*, TPwdBase& local) override {
    // The name shows which database the command handed on as the local one.
    log_.calls.push_back("RunSyncDialog " + local.Name());
  }

 private:
  ServiceLog& log_;
};

// The member order matters. The recorders keep a reference to log_ and the slots a pointer to the
// recorders; as members are destroyed in reverse, the slots go first, then the recorders, then the
// log.
class MainWindowActionsTest : public testing::MainWindowSavingTest {
 protected:
  void SetUp() override {
    MainWindowSavingTest::SetUp();
    // Nothing is opened on the desktop during a test: the target is logged and reported as opened.
    // The opener that was set before is kept for TearDown.
    previous_opener_ = SetDocumentOpener([this](const DocumentRequest& r, std::string&) {
      log_.calls.push_back("open " + r.target);
      return true;
    });
    // Every modal run shows its caption in the log and ends as Cancel.
    previous_unanswered_ = gui::SetUnansweredModalHandler([this](gui::Form& f) {
      log_.calls.push_back("shown " + f.Caption());
      f.SetModalResult(gui::kModalCancel);
    });
  }
  // Both lambdas hold this fixture's address, so they are taken out of the program-wide hooks
  // before the fixture goes away.
  void TearDown() override {
    gui::SetUnansweredModalHandler(std::move(previous_unanswered_));
    SetDocumentOpener(std::move(previous_opener_));
    MainWindowSavingTest::TearDown();
  }

  ServiceLog log_;
  RecordingEditors editors_{log_};
  RecordingReports reports_{log_};
  RecordingIntegration integration_{log_};
  gui::ServiceSlot<gui::EditorServices> editors_slot_{gui::Services().editors, &editors_};
  gui::ServiceSlot<gui::ReportServices> reports_slot_{gui::Services().reports, &reports_};
  gui::ServiceSlot<gui::IntegrationServices> integration_slot_{gui::Services().integration,
                                                               &integration_};
  DocumentOpener previous_opener_;
  gui::ModalAnswer previous_unanswered_;
};

// Two passes over the action table. The first asks for a command body while the installed handlers
// are still in place; the second replaces the bodies with recorders and executes each action,
// disabled and then enabled.
TEST_F(MainWindowActionsTest, EveryActionReachesItsCommandOnlyWhileEnabled) {
  std::vector<Command> without_body;
  for (const ActionSpec& spec : ActionTable()) {
    // Numbered actions are served by handlers of their own, two of which are checked after this
    // loop, and kCount marks an entry without a command.
    if (spec.numbered != NumberedActions::kNone || spec.command == Command::kCount) continue;
    if (!HasCommand(spec.command)) without_body.push_back(spec.command);
  }
  EXPECT_EQ(std::set<Command>(without_body.begin(), without_body.end()), kNotBuilt);
  EXPECT_TRUE(Handlers().ExtractFile);
  EXPECT_TRUE(Handlers().CopyField);

  // Each action runs its table entry: a disabled one does not.
  std::vector<Command> ran;
  // The loop below overwrites the whole command table, so the installed one is copied first and
  // put back at the end.
  const MainFormHandlers installed = Handlers();
  for (size_t i = 0; i < kCommandCount; ++i) {
    // The index is captured by value, so each recorder reports its own command; the list is
    // captured by reference and shared by them all.
    Handlers().commands[i] = [&ran, i](TMainForm&) { ran.push_back(static_cast<Command>(i)); };
  }
  for (const ActionSpec& spec : ActionTable()) {
    if (spec.numbered != NumberedActions::kNone || spec.command == Command::kCount) continue;
    // The table names the action by a pointer to member, which ties each entry to its control in
    // the window.
    gui::Action* action = mf_->Ui().*spec.field;
    ASSERT_NE(action, nullptr) << spec.name;
    for (const bool enabled : {false, true}) {
      ran.clear();
      action->SetEnabled(enabled);
      action->Execute();
      // The whole list is compared, so a wrong command or a second run of the right one fails as
      // well as a missing run.
      EXPECT_EQ(ran, enabled ? std::vector<Command>{spec.command} : std::vector<Command>{})
          << spec.name << (enabled ? " enabled" : " disabled");
    }
  }
  Handlers() = installed;
}

// Each case runs one command and compares the complete log, so an extra call or a changed order
// fails too. The record in row 0 is the one titled "first" that the permissions case expects.
TEST_F(MainWindowActionsTest, CommandsOfOtherFoldersCallTheirServices) {
  TPwdBase& db = OpenTheDatabase("Services");
  // The user works in the record list: the commands that act on the focused view take its row.
  mf_->Ui().RecordList->SetSelected(0, true);
  mf_->Ui().RecordList->SetFocus();
  TPwdPassword* record = RecordAtRow(*mf_->Ui().RecordList, 0);
  ASSERT_NE(record, nullptr);
  // Two attachments, the count that the extract-all case expects.
  record->GetFiles().AddNew(true).Name = "a.txt";
  record->GetFiles().AddNew(true).Name = "b.txt";
  // The explore command is expected to open the folder that holds the database file, not the file
  // itself.
  const std::string folder = std::filesystem::path(db.FileName()).parent_path().string();

  struct Case {
    Command command;
    bool file_chosen;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {Command::kExport, false, {"ShowExportDialog", "shown Export records to file"}},
      {Command::kImport, false, {"ShowImportDialog", "SelectImportFile"}},
      {Command::kImport, true, {"ShowImportDialog", "SelectImportFile", "shown Import options"}},
      {Command::kPermissions, false, {"EditPermissions first"}},
      {Command::kExtractAllFiles, false, {"ExtractAttachments 2"}},
      {Command::kOptions, false, {"ShowOptionsDialog 0"}},
      {Command::kInstallWizard, false, {"RunInstallWizard"}},
      // Never configured: quick mode says so and runs the full wizard.
      {Command::kQuickInstall, false, {"shown Information", "RunInstallWizard"}},
      {Command::kSynchronize, false, {"RunSyncDialog " + db.Name()}},
      {Command::kExploreDatabases, false, {"open " + folder}},
      {Command::kHomePage, false, {"open https://www.pelorin.org/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    log_.calls.clear();
    // Set before the command runs, because the import asks for its file in the middle of it. The
    // other commands do not look at it.
    reports_.file_chosen = c.file_chosen;
    RunCommand(*mf_, c.command);
    EXPECT_EQ(log_.calls, c.calls);
  }
}

// "Properties..." on a folder shows that folder's properties; on a database's node, the
// database's.
TEST_F(MainWindowActionsTest, PropertiesShowTheSelectedFoldersOrTheDatabasesOwn) {
  TPwdBase& db = OpenTheDatabase("Properties");
  // The page goes into the entry, so the case also checks that the command asks for page 0.
  DatabasePropertiesProc() = [this](TPwdBase& base, int page) {
    log_.calls.push_back("DatabaseProperties " + base.Name() + " " + std::to_string(page));
    return false;
  };
  gui::TreeNode* database_node = FindTreeNode(Tree(), &db);
  ASSERT_NE(database_node, nullptr);
  struct Case {
    gui::TreeNode* node;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {database_node->Child(0), {"ShowFolderProperties", "shown Folder properties"}},
      {database_node, {"DatabaseProperties Properties 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node->Text());
    Tree().Select(c.node);
    // The selection is handled first and the log cleared after it, so that only what the command
    // itself causes is compared.
    App().ProcessMessages();
    log_.calls.clear();
    RunCommand(*mf_, Command::kProperties);
    EXPECT_EQ(log_.calls, c.calls);
  }
}

// The idle step after every batch of messages builds the field-copy actions anew before it
// computes the states: a field renamed while its folder is on view gives its copy action the new
// caption at the next step.
TEST_F(MainWindowActionsTest, TheIdleStepGivesTheCopyActionsTheFieldsNewNames) {
  TPwdBase& db = OpenTheDatabase("Renamed field");
  // Brings the captions in line with the present names. Copy action 1 and the field with id 1
  // below are the same field, "User name".
  Handlers().UpdateActions(*mf_);
  ASSERT_EQ(mf_->Ui().actCopyField[1]->Caption(), "Copy User name to clipboard");
  db.GetFields()->FindById(1)->SetName("Login");
  // Nothing is selected again after the renaming; the step alone has to pick up the new name.
  Handlers().UpdateActions(*mf_);
  EXPECT_EQ(mf_->Ui().actCopyField[1]->Caption(), "Copy Login to clipboard");
}

TEST_F(MainWindowActionsTest, WithoutTheReportsFolderExportAndImportSayTheServiceIsMissing) {
  OpenTheDatabase("No reports");
  // Hides the fixture's recorder behind an empty registry entry for the length of this test.
  gui::ServiceSlot<gui::ReportServices> none(gui::Services().reports, nullptr);
  for (const auto& [command, service] : {std::pair{Command::kExport, "ShowExportDialog"},
                                         std::pair{Command::kImport, "ShowImportDialog"}}) {
    try {
      RunCommand(*mf_, command);
      // Reached only if the command returns without throwing.
      ADD_FAILURE() << service;
    } catch (const Exception& e) {
      // The message names the service call and not the command, as in "The service
      // 'ShowExportDialog' is not available."
      EXPECT_EQ(std::string(e.what()),
                std::string("The service '") + service + "' is not available.");
    }
  }
}

}  // namespace
}  // namespace pelorin::shell
