// A shared database that another program made unreadable for this session (its password
// changed, or its file cut): the re-read that finds it so closes it, the views let go of its
// freed items, and the user is told once which database could not be read again and why. The
// real main window and the program's own workspace, with a folder of the database on view.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "editors/editor_services_impl.h"
#include "gui/application/application.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/clock.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/databases_view_start.h"
#include "shell/dragdrop/drag_state.h"
#include "shell/dragdrop/item_drop.h"
#include "shell/editing/scripted_record_window.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/messages/remote_commands.h"
#include "shell/saving/main_window_saving_test.h"
#include "support/answer_message_box.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using testing::kTestPassword;
using testing::WriteDatabaseWithFolder;

// What another program did to the file.
enum class Break { kPasswordChanged, kFileCut };

std::string ReasonOf(Break how) {
  return how == Break::kPasswordChanged ? "The password is incorrect." : "The database is damaged";
}

class FailedReloadTest : public testing::MainWindowSavingTest {
 public:
  using MainWindowSavingTest::App;
  using MainWindowSavingTest::Path;
  using MainWindowSavingTest::Tree;

  // The engine's pause after a wrong password passes at once.
  ManualClock clock_{1'000'000, std::chrono::system_clock::now()};
  ScopedClockOverride clock_override_{clock_};

  // "Shared" (concurrent write access) open with its folder "Mail" on view, and a closed
  // database "Other" beside it.
  TPwdBase& OpenShared() {
    WriteDatabaseWithFolder(Path("RJV1.dat"), "Shared", true);
    WriteDatabaseWithFolder(Path("RJV2.dat"), "Other");
    ShowDatabases();
    TPwdBase* shared = nullptr;
    for (const auto& d : DatabaseList()) {
      if (d->Name() == "Shared") shared = d.get();
    }
    EXPECT_NE(shared, nullptr);
    OpenAndShowMail(*shared);
    return *shared;
  }

  // Another program saves the database with a new password, and may then leave its file cut.
  void BreakFile(const std::string& path, Break how) {
    TPwdBase other;
    other.SetFileName(path);
    other.Open(kTestPassword);
    other.SetPassword("changed elsewhere");
    other.SetDescription("saved by another program");
    other.Save();
    other.Close();
    if (how == Break::kFileCut) {
      // The save counter in the header is new; most of the rest is gone.
      fs::resize_file(path, fs::file_size(path) / 2);
    }
  }

  // Selects every root node in turn and lets the window show each: the views must read
  // nothing of the freed items.
  void WalkTheTree() {
    for (int i = 0; i < Tree().TopCount(); ++i) {
      Tree().Select(Tree().Top(i));
      App().ProcessMessages();
    }
    mf_->Ui().RecordList->Invalidate();
    App().ProcessMessages();
  }

  void ExpectShownClosed(TPwdBase& db) {
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.IsLocked());
    EXPECT_FALSE(fs::exists(db.FileName() + ".lock")) << "the lock file stays";
    gui::TreeNode* node = FindTreeNode(Tree(), &db);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->ChildCount(), 0);
    EXPECT_EQ(node->Image(), kClosedDatabaseImage);
    EXPECT_NE(mf_->Workspace().CurrentDatabase, &db);
    const TPwdFolder* current = mf_->Workspace().CurrentFolder;
    EXPECT_TRUE(current == nullptr || current->GetBase() != &db);
    auto* shown = reinterpret_cast<TPwdFolder*>(mf_->Ui().RecordList->Tag());
    EXPECT_TRUE(shown == nullptr || shown->GetBase() != &db);
  }
};

class FailedRefreshTest : public FailedReloadTest, public ::testing::WithParamInterface<Break> {};

TEST_P(FailedRefreshTest, TheRefreshClosesTheDatabaseAndSaysWhyOnce) {
  TPwdBase& db = OpenShared();
  BreakFile(db.FileName(), GetParam());
  std::string text;
  testing::AnswerMessageBox(IDOK, &text);
  RunCommand(*mf_, Command::kRefresh);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u) << "nothing was said";
  ExpectShownClosed(db);
  EXPECT_NE(text.find("'Shared'"), std::string::npos) << text;
  EXPECT_NE(text.find(ReasonOf(GetParam())), std::string::npos) << text;
  WalkTheTree();
  if (GetParam() == Break::kPasswordChanged) {
    // The user opens it again with the new password and finds the other program's save.
    db.Open("changed elsewhere");
    EXPECT_EQ(db.Description(), "saved by another program");
  }
}

INSTANTIATE_TEST_SUITE_P(Breaks, FailedRefreshTest,
                         ::testing::Values(Break::kPasswordChanged, Break::kFileCut));

// The program's record window with a title typed into a new record.
class TitledRecordWindow : public EditorServicesImpl {
 public:
  void BuildFieldEditors(gui::RecordWindowCommon& window, TPwdPassword& record) override {
    record.GetFields()->FindById(0)->SetAsText("typed");
    EditorServicesImpl::BuildFieldEditors(window, record);
  }
};

class FailedChangeTest;

enum class Dragged { kRecords, kFolder };

// A change of the shared database, by a command of the window, that finds the file changed so.
struct Change {
  std::string name;
  // What the user did before, how the other program's change comes in, and the command (with
  // the answers to its questions and dialogs).
  std::function<void(FailedChangeTest&, TPwdBase&)> run;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class FailedChangeTest : public FailedReloadTest, public ::testing::WithParamInterface<Change> {
 public:
  // As the window's event loop runs a command: what escapes it is shown to the user.
  void RunAsUser(Command command) {
    try {
      RunCommand(*mf_, command);
    } catch (...) {
      gui::Application::HandleException(std::current_exception());
    }
    App().ProcessMessages();
  }
  void SelectFirstRecord() {
    mf_->Ui().RecordList->SetFocus();
    mf_->Ui().RecordList->SetSelected(0, true);
    mf_->Ui().RecordList->SetCurrentRow(0);
  }
  void RunAsUser(const std::function<void()>& run) {
    try {
      run();
    } catch (...) {
      gui::Application::HandleException(std::current_exception());
    }
    App().ProcessMessages();
  }
  // Another program changes the password; the box that tells of it is answered.
  void BreakExpectingTheBox(TPwdBase& db) {
    BreakFile(db.FileName(), Break::kPasswordChanged);
    testing::AnswerMessageBox(IDOK, &text_);
  }
  // The other program's save comes while the record window is up; then the user presses OK.
  void BreakWhileTheWindowIsUp(TPwdBase& db) {
    gui::QueueModalAnswer([this, &db](gui::Form& form) {
      BreakFile(db.FileName(), Break::kPasswordChanged);
      ASSERT_TRUE(gui::ClickButton(form, "OK"));
    });
    testing::AnswerMessageBox(IDOK, &text_);
  }
  // Drops what is selected (the list's records, or the tree's folder) on the database's node.
  void Drop(Dragged what, TPwdBase& onto) {
    DragState().RecordDragging = what == Dragged::kRecords;
    DragState().FolderDragging = what == Dragged::kFolder;
    DragState().DropNode = FindTreeNode(Tree(), &onto);
    RunAsUser([this, what] { what == Dragged::kRecords ? RecordsDrop(*mf_) : FolderDrop(*mf_); });
  }
  void CutFirstRecordOf(TPwdBase& db) {
    ShowMailOf(db);
    SelectFirstRecord();
    RunAsUser(Command::kCut);
  }
  void PasteIntoTheTree() {
    Tree().SetFocus();
    RunAsUser(Command::kPaste);
  }
  // The main timer notes the folder change and follows it once the folders were quiet.
  void FollowTheFolders() {
    CheckDatabaseFolders(*mf_);
    clock_.Advance(1500);
    CheckDatabaseFolders(*mf_);
    App().ProcessMessages();
  }
  // Opens "Other" with its folder on view.
  TPwdBase& OpenOther() {
    TPwdBase* other = nullptr;
    for (const auto& d : DatabaseList()) {
      if (d->Name() == "Other") other = d.get();
    }
    EXPECT_NE(other, nullptr);
    OpenAndShowMail(*other);
    return *other;
  }
  void ShowMailOf(TPwdBase& db) {
    gui::TreeNode* node = FindTreeNode(Tree(), &db);
    ASSERT_NE(node, nullptr);
    Tree().Select(node->Child(0));
    App().ProcessMessages();
  }
  using FailedReloadTest::mf_;
  std::string text_;
};

TEST_P(FailedChangeTest, StopsAndShowsTheDatabaseClosed) {
  TPwdBase& db = OpenShared();
  // A database with a change not saved yet, beside it.
  WriteDatabaseWithFolder(Path("RJV3.dat"), "Kept");
  RunCommand(*mf_, Command::kRefresh);
  TPwdBase* kept = nullptr;
  for (const auto& d : DatabaseList()) {
    if (d->Name() == "Kept") kept = d.get();
  }
  ASSERT_NE(kept, nullptr);
  OpenAndShowMail(*kept);
  testing::Change(*kept, "not saved yet");
  ShowMailOf(db);
  SelectFirstRecord();
  mf_->Ui().RecordList->SetSelected(0, false);
  GetParam().run(*this, db);
  EXPECT_TRUE(kept->IsOpen());
  EXPECT_TRUE(kept->Modified());
  EXPECT_EQ(kept->Description(), "not saved yet");
  EXPECT_EQ(gui::PendingModalAnswers(), 0u) << "nothing was said";
  ExpectShownClosed(db);
  EXPECT_NE(text_.find("The database 'Shared' could not be read again"), std::string::npos)
      << text_;
  EXPECT_NE(text_.find("The password is incorrect."), std::string::npos) << text_;
  WalkTheTree();
}

const Change kChanges[] = {
    {"DeleteFolder",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.Tree().SetFocus();
       t.BreakFile(db.FileName(), Break::kPasswordChanged);
       testing::AnswerMessageBox(IDOK, &t.text_);
       t.RunAsUser(Command::kDelete);
     }},
    {"DeleteRecord",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.SelectFirstRecord();
       t.BreakFile(db.FileName(), Break::kPasswordChanged);
       testing::AnswerMessageBox(IDOK, &t.text_);
       t.RunAsUser(Command::kDelete);
     }},
    {"Repair",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.BreakFile(db.FileName(), Break::kPasswordChanged);
       testing::AnswerMessageBox(IDYES);
       testing::AnswerMessageBox(IDOK, &t.text_);
       t.RunAsUser(Command::kRepair);
     }},
    {"Undo",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.SelectFirstRecord();
       testing::AnswerMessageBox(IDYES);
       t.RunAsUser(Command::kDelete);
       ASSERT_TRUE(db.UndoList().CanUndo());
       t.BreakFile(db.FileName(), Break::kPasswordChanged);
       testing::AnswerMessageBox(IDOK, &t.text_);
       t.RunAsUser(Command::kUndo);
     }},
    {"Paste",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.SelectFirstRecord();
       t.RunAsUser(Command::kCut);
       t.BreakFile(db.FileName(), Break::kPasswordChanged);
       testing::AnswerMessageBox(IDOK, &t.text_);
       t.RunAsUser(Command::kPaste);
     }},
    {"EditRecord",
     [](FailedChangeTest& t, TPwdBase& db) {
       ScriptedRecordWindow window;
       const gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &window);
       window.typed = {{0, "typed meanwhile"}};
       t.SelectFirstRecord();
       // The other program's save comes while the record window is up.
       gui::QueueModalAnswer([&t, &db](gui::Form& form) {
         t.BreakFile(db.FileName(), Break::kPasswordChanged);
         form.SetModalResult(1);
       });
       testing::AnswerMessageBox(IDOK, &t.text_);
       t.RunAsUser(Command::kEditRecord);
     }},
    {"EditRecordInTheRecordWindow",
     [](FailedChangeTest& t, TPwdBase& db) {
       EditorServicesImpl editors;
       const gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &editors);
       t.SelectFirstRecord();
       t.BreakWhileTheWindowIsUp(db);
       t.RunAsUser(Command::kEditRecord);
     }},
    {"NewRecordInTheRecordWindow",
     [](FailedChangeTest& t, TPwdBase& db) {
       TitledRecordWindow editors;
       const gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &editors);
       t.BreakWhileTheWindowIsUp(db);
       t.RunAsUser(Command::kNewRecord);
     }},
    {"AddFromAnotherInstance",
     [](FailedChangeTest& t, TPwdBase& db) {
       EditorServicesImpl editors;
       const gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &editors);
       t.BreakExpectingTheBox(db);
       EXPECT_FALSE(AddDataCommand(t.mf_, "DbName=Shared\r\nDbFolder=Mail\r\nsilent", "Title=x"));
       t.App().ProcessMessages();
     }},
    {"AddFromAnotherInstanceConfirmed",
     [](FailedChangeTest& t, TPwdBase& db) {
       EditorServicesImpl editors;
       const gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &editors);
       t.BreakWhileTheWindowIsUp(db);
       EXPECT_FALSE(
           AddDataCommand(t.mf_, "DbName=Shared\r\nDbFolder=Mail\r\nconfirm\r\nsilent", "Title=x"));
       t.App().ProcessMessages();
     }},
    {"DropRecordsWithin",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.SelectFirstRecord();
       t.BreakExpectingTheBox(db);
       t.Drop(Dragged::kRecords, db);
     }},
    {"DropRecordsOut",
     [](FailedChangeTest& t, TPwdBase& db) {
       TPwdBase& other = t.OpenOther();
       t.ShowMailOf(db);
       t.SelectFirstRecord();
       t.BreakExpectingTheBox(db);
       t.Drop(Dragged::kRecords, other);
     }},
    {"DropRecordsIn",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.OpenOther();
       t.SelectFirstRecord();
       t.BreakExpectingTheBox(db);
       t.Drop(Dragged::kRecords, db);
     }},
    {"DropFolderOut",
     [](FailedChangeTest& t, TPwdBase& db) {
       TPwdBase& other = t.OpenOther();
       t.ShowMailOf(db);
       t.BreakExpectingTheBox(db);
       t.Drop(Dragged::kFolder, other);
     }},
    {"DropFolderIn",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.OpenOther();
       t.BreakExpectingTheBox(db);
       t.Drop(Dragged::kFolder, db);
     }},
    {"PasteIntoAnother",
     [](FailedChangeTest& t, TPwdBase& db) {
       TPwdBase& other = t.OpenOther();
       t.CutFirstRecordOf(db);
       t.ShowMailOf(other);
       t.BreakExpectingTheBox(db);
       t.PasteIntoTheTree();
     }},
    {"PasteFromAnother",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.CutFirstRecordOf(t.OpenOther());
       t.ShowMailOf(db);
       t.BreakExpectingTheBox(db);
       t.PasteIntoTheTree();
     }},
    {"RestoreOfAnotherDatabase",
     [](FailedChangeTest& t, TPwdBase& db) {
       // The list shows a database that the restore's refresh reads again meanwhile.
       t.OpenOther();
       const std::string backup = t.Path("Fresh.zqb");
       WriteDatabaseWithFolder(backup, "Fresh");
       t.BreakFile(db.FileName(), Break::kPasswordChanged);
       const gui::FileDialog::Answerer before = gui::FileDialog::SetAnswerer(
           [backup](const gui::FileDialog&, gui::FileDialogMode, std::string& chosen) {
             chosen = backup;
             return true;
           });
       gui::QueueModalAnswer([&t](gui::Form& box) {
         t.text_ = box.FindChild("MsgText")->Text();
         // What a paint of the list behind the box reads.
         for (int row = 0; row < t.mf_->Ui().RecordList->RowCount(); ++row) {
           (void)t.mf_->Ui().RecordList->CellText(row, 0);
         }
         box.SetModalResult(gui::kModalOk);
       });
       testing::AnswerMessageBox(IDOK);  // restored
       t.RunAsUser(Command::kRestore);
       static_cast<void>(gui::FileDialog::SetAnswerer(before));
     }},
    {"FolderChangeSeenByTheTimer",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.BreakExpectingTheBox(db);
       t.FollowTheFolders();
     }},
    {"FolderChangeSeenByTheTimerNotSelected",
     [](FailedChangeTest& t, TPwdBase& db) {
       t.OpenOther();
       t.BreakExpectingTheBox(db);
       t.FollowTheFolders();
     }},
    {"Properties",
     [](FailedChangeTest& t, TPwdBase& db) {
       EditorServicesImpl editors;
       const gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &editors);
       t.Tree().Select(FindTreeNode(t.Tree(), &db));
       t.App().ProcessMessages();
       gui::QueueModalAnswer([&t, &db](gui::Form& form) {
         t.BreakFile(db.FileName(), Break::kPasswordChanged);
         ASSERT_TRUE(gui::ClickButton(form, "OK"));
       });
       testing::AnswerMessageBox(IDOK, &t.text_);
       t.RunAsUser(Command::kProperties);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, FailedChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& change) { return change.param.name; });

TEST_F(FailedReloadTest, AChangeOfAnotherDatabaseGoesOnAfterSayingWhichCouldNotBeRead) {
  TPwdBase& broken = OpenShared();
  WriteDatabaseWithFolder(Path("RJV3.dat"), "Second", true);
  RunCommand(*mf_, Command::kRefresh);
  TPwdBase* second = nullptr;
  for (const auto& d : DatabaseList()) {
    if (d->Name() == "Second") second = d.get();
  }
  ASSERT_NE(second, nullptr);
  OpenAndShowMail(*second);
  BreakFile(broken.FileName(), Break::kPasswordChanged);

  // The rescan of the deletion's re-read finds the other database unreadable.
  mf_->Ui().RecordList->SetFocus();
  mf_->Ui().RecordList->SetSelected(0, true);
  std::string text;
  testing::AnswerMessageBox(IDOK, &text);
  testing::AnswerMessageBox(IDYES);
  RunCommand(*mf_, Command::kDelete);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_EQ(text,
            "The database 'Shared' could not be read again and was closed.\n"
            "The password is incorrect.");
  ExpectShownClosed(broken);
  ASSERT_TRUE(second->IsOpen());
  EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 0);
  TPwdBase stored;
  stored.SetFileName(second->FileName());
  stored.Open(kTestPassword);
  EXPECT_EQ(stored.AllRecords().Count(), 0) << "the deletion was saved";
  WalkTheTree();
}

}  // namespace
}  // namespace pelorin::shell
