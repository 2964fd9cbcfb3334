// Saving and closing in the main window: the question about unsaved changes and its three
// answers, the close that lets go of the record list before the engine frees the folders, a
// database whose file went, a save on a full disk, and the own change taken out of the folder
// watch with the pending one kept.
#include "shell/databases/save_database.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "database/support/model_test_support.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/desktop/session_end_watch.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "platform/files/safe_save.h"
#include "platform/system/system_error.h"
#include "shell/commands/delete_tree_item.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/program/shell_state.h"
#include "shell/saving/main_window_saving_test.h"
#include "shell/saving/saving_test_support.h"
#include "shell/tray/tray_handlers.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using testing::AnswerMessageBox;
using testing::kTestPassword;

using testing::Change;
using testing::WriteDatabaseWithFolder;
using SaveDatabaseTest = testing::MainWindowSavingTest;

TEST_F(SaveDatabaseTest, TheQuestionAboutChangesHasThreeAnswers) {
  TPwdBase& db = OpenTheDatabase("Family");
  struct Case {
    int answer;
    bool result;
    bool modified_after;
    bool file_changed;
  };
  const Case cases[] = {
      {IDYES, true, false, true},
      {IDNO, true, true, false},
      {IDCANCEL, false, true, false},
  };
  for (const Case& c : cases) {
    Change(db, "changed for " + std::to_string(c.answer));
    const std::string before = ReadFile(db.FileName());
    std::string text;
    AnswerMessageBox(c.answer, &text);
    EXPECT_EQ(AskSaveModified(db), c.result) << c.answer;
    EXPECT_EQ(text, "The database 'Family' was modified.\n\nDo you wish to save changes ?");
    EXPECT_EQ(db.Modified(), c.modified_after) << c.answer;
    EXPECT_EQ(ReadFile(db.FileName()) != before, c.file_changed) << c.answer;
    EXPECT_TRUE(db.IsOpen());
  }
  // Nothing to ask about an unmodified one.
  db.Save();
  EXPECT_TRUE(AskSaveModified(db));
}

TEST_F(SaveDatabaseTest, ClosingLetsTheListGoAndCancelLeavesEverythingAsItWas) {
  TPwdBase& db = OpenTheDatabase("Family");
  Change(db, "changed");
  gui::TreeNode* node = FindTreeNode(Tree(), &db);

  gui::QueueModalResult(IDCANCEL);
  EXPECT_FALSE(CloseDatabase(db));
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.Modified());
  EXPECT_EQ(node->ChildCount(), 1);
  EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 1);

  gui::QueueModalResult(IDNO);
  CloseDatabaseAndRefresh(&db);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(node->ChildCount(), 0);
  EXPECT_EQ(node->Text(), "Family");
  EXPECT_EQ(Tree().Selected(), node);
  // The list no longer points into the freed tree; its cells are asked safely.
  EXPECT_EQ(mf_->Ui().RecordList->Tag(), 0);
  EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 0);
  EXPECT_EQ(mf_->Workspace().CurrentFolder, nullptr);
  App().ProcessMessages();
}

// The node shows the database closed only once its changes are saved or dropped: a save that
// fails leaves the node, its folders and the selection as they were.
TEST_F(SaveDatabaseTest, ClosingShowsTheNodeClosedOnlyOnceTheChangesAreDealtWith) {
  TPwdBase& db = OpenTheDatabase("Family");
  // The answer to the question about the changes, and the error a write of the save meets.
  const std::tuple<const char*, int, int> cases[] = {
      {"a failed save", IDYES, ENOSPC},
      {"saved", IDYES, 0},
      {"dropped", IDNO, 0},
  };
  for (const auto& [what, answer, write_error] : cases) {
    SCOPED_TRACE(what);
    const bool closed = write_error == 0;
    if (!db.IsOpen()) {
      OpenAndShowMail(db);
    }
    gui::TreeNode* node = FindTreeNode(Tree(), &db);
    ASSERT_NE(node, nullptr);
    gui::TreeNode* mail = node->Child(0);
    ASSERT_TRUE(node->Expanded());
    ASSERT_EQ(Tree().Selected(), mail);
    Change(db, what);
    db.SetSaveWriteFault([error = write_error] { return error; });
    AnswerMessageBox(answer);
    if (!closed) {
      EXPECT_THROW(static_cast<void>(CloseDatabase(db)), SafeSaveError);
    } else {
      EXPECT_TRUE(CloseDatabase(db));
    }
    db.SetSaveWriteFault(nullptr);
    EXPECT_EQ(db.IsOpen(), !closed);
    EXPECT_EQ(node->Text(), "Family");
    EXPECT_EQ(node->Image(), closed ? kClosedDatabaseImage : kOpenDatabaseImage);
    EXPECT_EQ(node->Expanded(), !closed);
    EXPECT_EQ(Tree().Selected(), closed ? node : mail);
    if (closed) {
      EXPECT_EQ(node->ChildCount(), 0);
      EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 0);
    } else {
      ASSERT_EQ(node->ChildCount(), 1);
      EXPECT_EQ(node->Child(0), mail);
      EXPECT_EQ(mail->Text(), "Mail");
      EXPECT_TRUE(db.Modified());
      EXPECT_EQ(mf_->Ui().RecordList->RowCount(), 1);
    }
  }
}

TEST_F(SaveDatabaseTest, ClosingADatabaseNotOnViewShowsItBeforeTheQuestion) {
  WriteDatabaseWithFolder(Path("RJV1.dat"), "Alpha");
  WriteDatabaseWithFolder(Path("RJV2.dat"), "Beta");
  ShowDatabases();
  TPwdBase& alpha = Listed(0);
  TPwdBase& beta = Listed(1);
  OpenAndShowMail(beta);
  OpenAndShowMail(alpha);
  Change(beta, "changed");
  TPwdBase* selected_at_question = nullptr;
  gui::QueueModalAnswer([&](gui::Form& box) {
    selected_at_question = GetSelectedDatabase(&Tree());
    box.SetModalResult(IDYES);
  });
  EXPECT_TRUE(CloseDatabase(beta));
  EXPECT_EQ(selected_at_question, &beta);
  EXPECT_FALSE(beta.IsOpen());
  EXPECT_TRUE(alpha.IsOpen());
  // Saved with Yes: the file holds the change.
  TPwdBase check;
  check.SetFileName(Path("RJV2.dat"));
  check.LoadFromFile();
  EXPECT_EQ(check.Description(), "changed");
}

TEST_F(SaveDatabaseTest, ADatabaseWhoseFileWentLeavesTheTreeWhenClosed) {
  WriteDatabaseWithFolder(Path("RJV1.dat"), "Alpha");
  WriteDatabaseWithFolder(Path("RJV2.dat"), "Beta");
  ShowDatabases();
  TPwdBase& beta = Listed(1);
  OpenAndShowMail(beta);
  fs::remove(Path("RJV2.dat"));
  CloseDatabaseAndRefresh(&beta);
  ASSERT_EQ(DatabaseList().size(), 1u);
  EXPECT_EQ(Listed(0).Name(), "Alpha");
  ASSERT_EQ(Tree().TopCount(), 1);
  EXPECT_EQ(Tree().Top(0)->Text(), "Alpha");
}

TEST_F(SaveDatabaseTest, AFullDiskLeavesTheDatabaseOpenModifiedAndItsFileWhole) {
  TPwdBase& db = OpenTheDatabase("Family");
  Change(db, "not yet on disk");
  const std::string before = ReadFile(db.FileName());
  int writes = 0;
  db.SetSaveWriteFault([&writes] { return ++writes == 2 ? ENOSPC : 0; });

  std::string message;
  try {
    SaveDatabaseAndRefresh(&db, BackupChoice::kWithBackup);
    ADD_FAILURE() << "the save did not fail";
  } catch (const SafeSaveError& e) {
    message = e.what();
  }
  db.SetSaveWriteFault(nullptr);
  EXPECT_NE(message.find("previous copy is kept in " + db.FileName()), std::string::npos)
      << message;
  // The system's text once, with the write that met it.
  const size_t said = message.find(SystemErrorText(ENOSPC));
  EXPECT_NE(said, std::string::npos) << message;
  EXPECT_EQ(message.find(SystemErrorText(ENOSPC), said + 1), std::string::npos) << message;
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.Modified());
  EXPECT_EQ(ReadFile(db.FileName()), before);
  // No temporary file is left beside it; the backup copy made before holds the old file too.
  EXPECT_EQ(testing::FilesIn(folder_), std::vector<std::string>{"RJV1.dat"});
  ASSERT_EQ(testing::FilesIn(backups_).size(), 1u);
  EXPECT_EQ(ReadFile(backups_ + "/" + testing::FilesIn(backups_)[0]), before);
  // The next save, with room on the disk, goes through.
  db.Save();
  EXPECT_FALSE(db.Modified());
}

TEST_F(SaveDatabaseTest, TheOwnChangeIsTakenOutAndAPendingOneStays) {
  TPwdBase& db = OpenTheDatabase("Family");
  ASSERT_TRUE(static_cast<bool>(mf_->Workspace().CheckChanges));

  Change(db, "own save");
  ShellRunState().LastChangeTick = 0;
  SaveDatabase(db, BackupChoice::kWithBackup);
  EXPECT_EQ(ShellRunState().LastChangeTick, 0u) << "the own save would rebuild the view";

  // A change noted before the save stays noted for the timer.
  ShellRunState().LastChangeTick = 4242;
  Change(db, "second save");
  SaveDatabase(db, BackupChoice::kWithBackup);
  EXPECT_EQ(ShellRunState().LastChangeTick, 4242u);
  EXPECT_EQ(AutoRefreshLock(), 0);

  // Also when the change check fails.
  mf_->Workspace().CheckChanges = [] { throw std::runtime_error("watch failed"); };
  ShellRunState().LastChangeTick = 77;
  EXPECT_THROW(AbsorbOwnChange(77), std::runtime_error);
  EXPECT_EQ(ShellRunState().LastChangeTick, 77u);
  EXPECT_EQ(AutoRefreshLock(), 0);
}

TEST_F(SaveDatabaseTest, ASharedDatabaseIsLockedAroundAChangeAndSavedAtOnce) {
  TPwdBase& db = OpenTheDatabase("Shared", true);
  ASSERT_TRUE(db.ConcurrentWrite());
  ASSERT_TRUE(LockDatabase(db, 10, false));
  EXPECT_TRUE(db.IsLocked());
  EXPECT_TRUE(FileExists(Path("RJV1.dat.lock")));
  Change(db, "shared change");
  SaveIfModified(&db);
  EXPECT_FALSE(db.Modified());
  UnlockDatabase(db, false);
  EXPECT_FALSE(db.IsLocked());
  EXPECT_FALSE(FileExists(Path("RJV1.dat.lock")));
  EXPECT_EQ(ShellRunState().LastChangeTick, 0u);

  // Another program holds the lock: Retry, then Cancel gives up.
  TPwdBase other;
  other.SetFileName(Path("RJV1.dat"));
  ASSERT_TRUE(other.LockDatabase(1));
  std::string text;
  AnswerMessageBox(IDRETRY, &text);
  AnswerMessageBox(IDCANCEL);
  EXPECT_FALSE(LockDatabase(db, 0, false));
  EXPECT_EQ(text, "Cannot lock database 'Shared' for exclusive access.");
  static_cast<void>(other.UnlockDatabase(true));
}

TEST_F(SaveDatabaseTest, AFolderDeletedFromTheTreeWaitsForTheSave) {
  // The tree's commands change databases through the program's workspace: a database without
  // concurrent write access is only marked modified, and the file waits for a save.
  TPwdBase& db = OpenTheDatabase("Family");
  const std::string before = ReadFile(db.FileName());
  ASSERT_EQ(Tree().Selected()->Text(), "Mail");
  Tree().SetFocus();
  gui::QueueModalResult(IDYES);
  RunCommand(*mf_, Command::kDelete);
  App().ProcessMessages();
  EXPECT_TRUE(db.Modified());
  EXPECT_EQ(FindTreeNode(Tree(), &db)->ChildCount(), 0);
  EXPECT_EQ(ReadFile(db.FileName()), before);
  RunCommand(*mf_, Command::kSave);
  EXPECT_FALSE(db.Modified());
  EXPECT_NE(ReadFile(db.FileName()), before);
  EXPECT_EQ(testing::FilesIn(backups_).size(), 1u);
}

TEST_F(SaveDatabaseTest, LeavingTheProgramOffersToSaveAndCancelKeepsItRunning) {
  TPwdBase& db = OpenTheDatabase("Family");
  Change(db, "unsaved");
  bool allow = true;
  gui::QueueModalResult(IDCANCEL);
  Handlers().CloseQuery(*mf_, allow);
  EXPECT_FALSE(allow);
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.Modified());

  const std::string before = ReadFile(db.FileName());
  allow = true;
  gui::QueueModalResult(IDYES);
  Handlers().CloseQuery(*mf_, allow);
  EXPECT_TRUE(allow);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_NE(ReadFile(db.FileName()), before);
  App().ProcessMessages();  // the quit the close query posts
}

// A way of leaving the program: what the user (or the system) does.
struct WayOut {
  const char* name;
  std::function<void(TMainForm&)> leave;
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

const WayOut kWaysOut[] = {
    {"Exit", [](TMainForm& mf) { RunCommand(mf, Command::kExit); }},
    {"TrayExit", [](TMainForm& mf) { RunCommand(mf, Command::kTrayExit); }},
    {"WindowClose", [](TMainForm& mf) { mf.Ui().Form->Close(); }},
    {"SessionEnd",
     [](TMainForm& mf) {
       gui::SessionEndWatch* watch = mf.Ui().Form->FindComponent<gui::SessionEndWatch>();
       ASSERT_NE(watch, nullptr);
       (void)watch->Ask();
     }},
    {"TerminationSignal", [](TMainForm& mf) { EndAsAsked(mf); }},
};

class LeavingTest : public SaveDatabaseTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(LeavingTest, LeavingTheProgramWhenTheSaveFailsKeepsTheWindowAndTheChanges) {
  TPwdBase& db = OpenTheDatabase("Family");
  mf_->Ui().Form->Show();
  Change(db, "not yet on disk");
  const std::string before = ReadFile(db.FileName());
  db.SetSaveWriteFault([] { return ENOSPC; });
  const bool terminated_before = App().Terminated();

  std::string error;
  AnswerMessageBox(IDYES);  // save the changes
  pelorin::testing::CloseMessageBoxWithOk(&error);
  GetParam().leave(*mf_);
  App().ProcessMessages();
  db.SetSaveWriteFault(nullptr);

  EXPECT_EQ(gui::PendingModalAnswers(), 0u) << "the question and the error were shown";
  EXPECT_TRUE(mf_->Ui().Form->Visible()) << "the window stays";
  EXPECT_FALSE(mf_->State().Closing);
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.Modified());
  EXPECT_TRUE(ReadFile(db.FileName()) == before);
  EXPECT_NE(error.find(db.FileName()), std::string::npos) << error;
  if (!terminated_before) {
    EXPECT_FALSE(App().Terminated()) << "no quit was posted";
  }
  // With room on the disk the next try saves and lets the database go.
  AnswerMessageBox(IDYES);
  GetParam().leave(*mf_);
  App().ProcessMessages();
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(ReadFile(db.FileName()) != before);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTest, ::testing::ValuesIn(kWaysOut),
                         [](const auto& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace pelorin::shell
