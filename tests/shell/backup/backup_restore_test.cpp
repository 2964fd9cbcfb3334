// Backup and restore from the main window: the copy to a chosen file, the restore over the
// database of the same name and as a new one, a restore over a database the user keeps open
// (nothing copied), a database another program holds, and the lock file of shared databases
// taken around the copies.
#include "shell/backup/backup_restore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "database/file/lock_file.h"
#include "database/file/pwd_base.h"
#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "platform/files/file_share.h"
#include "platform/text_time/clock.h"
#include "shell/backup/restore_dialog.h"
#include "shell/databases/backup_copies.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/save_database.h"
#include "shell/saving/main_window_saving_test.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using testing::AnswerMessageBox;
using testing::Change;
using testing::FileMode;
using testing::kTestPassword;
using testing::WriteDatabase;
using testing::WriteDatabaseWithFolder;

// The texts of the labels below `control`, depth first, each followed by "|".
std::string LabelTexts(const gui::Control& control) {
  std::string texts;
  for (size_t i = 0; i < control.ChildCount(); ++i) {
    const gui::Control* child = control.Child(i);
    if (dynamic_cast<const gui::Label*>(child) != nullptr) texts += child->Text() + "|";
    texts += LabelTexts(*child);
  }
  return texts;
}

// What the file dialog was shown with.
struct DialogSeen {
  std::string title;
  std::string file_name;
  std::string initial_folder;
  gui::FileDialogMode mode = gui::FileDialogMode::kOpen;
};

class BackupRestoreTest : public testing::MainWindowSavingTest {
 protected:
  void TearDown() override {
    static_cast<void>(gui::FileDialog::SetAnswerer({}));
    MainWindowSavingTest::TearDown();
  }

  // The next file dialogs choose `path` ("" for Cancel).
  void AnswerFileDialog(const std::string& path) {
    static_cast<void>(gui::FileDialog::SetAnswerer(
        [this, path](const gui::FileDialog& d, gui::FileDialogMode mode, std::string& chosen) {
          seen_ = {d.title, d.file_name, d.initial_folder, mode};
          chosen = path;
          return !path.empty();
        }));
  }
  // The restore dialog: its message kept, the radio button of `choice` clicked, then OK.
  void AnswerRestoreDialog(const std::string& choice, std::string* message = nullptr) {
    gui::QueueModalAnswer([choice, message](gui::Form& form) {
      if (message != nullptr) {
        *message = form.Caption() + "|" + LabelTexts(form);
      }
      EXPECT_TRUE(gui::ClickButton(form, choice));
      EXPECT_TRUE(gui::ClickButton(form, "OK"));
    });
  }
  // A copy of the database file as it is now, as a backup file.
  std::string MakeBackupOf(const std::string& file) {
    const std::string backup = root_ + "/Family.zqb";
    fs::copy_file(file, backup, fs::copy_options::overwrite_existing);
    return backup;
  }
  static std::string DescriptionIn(const std::string& file) {
    TPwdBase probe;
    probe.SetFileName(file);
    probe.Open(kTestPassword);
    return probe.Description();
  }

  // RJV1.dat written anew (shared or not), found again and open with "Mail" on view; an open
  // database is closed first.
  TPwdBase& Rewritten(bool shared) {
    if (!DatabaseList().empty() && Listed(0).IsOpen()) CloseDatabaseAndRefresh(&Listed(0));
    WriteDatabaseWithFolder(Path("RJV1.dat"), "Family", shared);
    if (DatabaseList().empty()) {
      ShowDatabases();
    } else {
      EXPECT_TRUE(RebuildTreeAndList(Tree(), mf_->Ui().RecordList, {.rescan = true}));
    }
    OpenAndShowMail(Listed(0));
    return Listed(0);
  }

  DialogSeen seen_;
};

TEST_F(BackupRestoreTest, BackupCopiesTheSavedFileToTheChosenFile) {
  EXPECT_EQ(MakeSafeFileName("a/b\\c:d\"e?f*g>h<i|j"), "a_b_c_d_e_f_g_h_i_j");
  TPwdBase& db = OpenTheDatabase("Home/Work: 2?");
  const std::string chosen = root_ + "/chosen.zqb";
  WriteFile(chosen, "an older copy");
  ::chmod(chosen.c_str(), 0644);
  AnswerFileDialog(chosen);
  std::string text;
  AnswerMessageBox(IDOK, &text);
  BackupDatabase(*mf_);
  EXPECT_EQ(seen_.mode, gui::FileDialogMode::kSave);
  EXPECT_EQ(seen_.title, "Choose location for Home/Work: 2? backup");
  EXPECT_EQ(seen_.file_name, "Home_Work_ 2_");
  EXPECT_EQ(ReadFile(chosen), ReadFile(db.FileName()));
  EXPECT_EQ(text, "The database 'Home/Work: 2?' was successfully backed up as " + chosen);
  // The user's file keeps its mode; a new one is private.
  EXPECT_EQ(FileMode(chosen), 0644u);
  const std::string fresh = root_ + "/fresh.zqb";
  AnswerFileDialog(fresh);
  AnswerMessageBox(IDOK);
  BackupDatabase(*mf_);
  EXPECT_EQ(FileMode(fresh), 0600u);
  // Cancel copies nothing.
  AnswerFileDialog("");
  BackupDatabase(*mf_);
  EXPECT_FALSE(FileExists(root_ + "/never.zqb"));
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
}

TEST_F(BackupRestoreTest, RestoreOverTheOriginalBringsTheBackupBack) {
  TPwdBase& db = OpenTheDatabase("Family");
  const std::string file = db.FileName();
  const std::string backup = MakeBackupOf(file);
  Change(db, "after the backup");
  db.Save();
  ASSERT_NE(ReadFile(file), ReadFile(backup));
  // A read-only database file stays read-only.
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);

  AnswerFileDialog(backup);
  std::string message;
  AnswerRestoreDialog("Restore backup over existing database", &message);
  std::string done;
  AnswerMessageBox(IDOK, &done);
  RestoreDatabase(*mf_);
  EXPECT_EQ(seen_.mode, gui::FileDialogMode::kOpen);
  EXPECT_EQ(seen_.title, "Choose file to restore from");
  EXPECT_EQ(seen_.initial_folder, backups_);
  EXPECT_NE(message.find("Database restore|"), std::string::npos) << message;
  EXPECT_NE(message.find("You are about to restore database 'Family' from backup.\nBut database "
                         "with the same name is exists."),
            std::string::npos);
  EXPECT_NE(message.find("|" + FileDateText(backup) + "|"), std::string::npos);
  EXPECT_EQ(done, "Family was successfully restored from backup.");

  EXPECT_EQ(ReadFile(file), ReadFile(backup));
  EXPECT_EQ(FileMode(file), 0400u);
  EXPECT_EQ(DescriptionIn(file), "");
  ASSERT_EQ(DatabaseList().size(), 1u);
  EXPECT_FALSE(Listed(0).IsOpen());
  EXPECT_EQ(GetSelectedDatabase(&Tree()), &Listed(0));
  EXPECT_EQ(testing::FilesIn(folder_), (std::vector<std::string>{"RJV1.dat"}));
}

TEST_F(BackupRestoreTest, ARestoreOverADatabaseTheUserKeepsOpenCopiesNothing) {
  TPwdBase& db = OpenTheDatabase("Family");
  const std::string backup = MakeBackupOf(db.FileName());
  Change(db, "unsaved work");
  db.Save();
  Change(db, "more unsaved work");
  const std::string before = ReadFile(db.FileName());
  AnswerFileDialog(backup);
  AnswerRestoreDialog("Restore backup over existing database");
  std::string question;
  AnswerMessageBox(IDCANCEL, &question);
  RestoreDatabase(*mf_);
  EXPECT_NE(question.find("was modified"), std::string::npos);
  // No message of success, the file as it was, the database still open with its changes.
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_EQ(ReadFile(db.FileName()), before);
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.Modified());
  db.SetModified(false);
}

TEST_F(BackupRestoreTest, RestoreAsANewDatabasePutsItBesideUnderTheNextFreeName) {
  TPwdBase& db = OpenTheDatabase("Family");
  const std::string backup = MakeBackupOf(db.FileName());
  Change(db, "kept");
  db.Save();
  const std::string original = ReadFile(db.FileName());
  AnswerFileDialog(backup);
  AnswerRestoreDialog("Restore backup as new database");
  AnswerMessageBox(IDOK);
  RestoreDatabase(*mf_);
  EXPECT_EQ(testing::FilesIn(folder_), (std::vector<std::string>{"RJV1.dat", "RJV2.dat"}));
  EXPECT_EQ(ReadFile(Path("RJV2.dat")), ReadFile(backup));
  EXPECT_EQ(FileMode(Path("RJV2.dat")), 0600u);
  EXPECT_EQ(ReadFile(Path("RJV1.dat")), original);
  EXPECT_EQ(ListedNames().size(), 2u);
  // The other database stays open; the new one is selected.
  EXPECT_TRUE(FindDatabaseByFileName(Path("RJV1.dat"))->IsOpen());
  EXPECT_EQ(GetSelectedDatabase(&Tree()), FindDatabaseByFileName(Path("RJV2.dat")));
}

TEST_F(BackupRestoreTest, TwoDatabasesOfTheNameAskTwiceAndTheLaterAnswerDecides) {
  WriteDatabaseWithFolder(Path("RJV1.dat"), "Family");
  WriteDatabaseWithFolder(Path("RJV2.dat"), "Family");
  ShowDatabases();
  ASSERT_EQ(DatabaseList().size(), 2u);
  TPwdBase& first = *FindDatabaseByFileName(Path("RJV1.dat"));
  first.Open(kTestPassword);
  const std::string backup = MakeBackupOf(Path("RJV1.dat"));
  const std::string one = ReadFile(Path("RJV1.dat"));
  const std::string two = ReadFile(Path("RJV2.dat"));
  AnswerFileDialog(backup);
  AnswerRestoreDialog("Restore backup over existing database");
  AnswerRestoreDialog("Restore backup as new database");
  AnswerMessageBox(IDOK);
  RestoreDatabase(*mf_);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  // The database closed by the first answer stays closed; neither file was replaced.
  EXPECT_FALSE(FindDatabaseByFileName(Path("RJV1.dat"))->IsOpen());
  EXPECT_EQ(ReadFile(Path("RJV1.dat")), one);
  EXPECT_EQ(ReadFile(Path("RJV2.dat")), two);
  EXPECT_EQ(ReadFile(Path("RJV3.dat")), ReadFile(backup));
}

TEST_F(BackupRestoreTest, AFileThatIsNoDatabaseIsNotRestored) {
  OpenTheDatabase("Family");
  const std::string other = root_ + "/notes.zqb";
  WriteFile(other, "just some notes, no database");
  AnswerFileDialog(other);
  EXPECT_THROW(RestoreDatabase(*mf_), Exception);
  EXPECT_EQ(testing::FilesIn(folder_), (std::vector<std::string>{"RJV1.dat"}));
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
}

TEST_F(BackupRestoreTest, ADatabaseFileAnotherProgramHoldsIsNotReplaced) {
  WriteDatabaseWithFolder(Path("RJV1.dat"), "Family");
  ShowDatabases();
  const std::string backup = MakeBackupOf(Path("RJV1.dat"));
  WriteDatabase(Path("RJV1.dat"), "Family");
  const std::string before = ReadFile(Path("RJV1.dat"));
  // Another program has the database open and holds its file, as an open database that is not
  // shared is held.
  SharedFile held = SharedFile::Open(Path("RJV1.dat"), FileAccess::ReadWrite, FileShare::DenyWrite);
  AnswerFileDialog(backup);
  AnswerRestoreDialog("Restore backup over existing database");
  EXPECT_THROW(RestoreDatabase(*mf_), SharingViolation);
  EXPECT_EQ(ReadFile(Path("RJV1.dat")), before);
  EXPECT_EQ(testing::FilesIn(folder_), (std::vector<std::string>{"RJV1.dat"}));
}

// The lock file of the database while the copy runs, for each command and kind of database.
TEST_F(BackupRestoreTest, TheCopiesOfASharedDatabaseHoldItsLockFile) {
  struct Case {
    const char* what;
    bool restore;
    bool shared;
    bool locked;
    bool closed = false;
  };
  const Case cases[] = {
      {"backup of a shared database", false, true, true},
      {"backup of a database held by this program", false, false, false},
      // Without its password the program cannot know a closed database is not shared.
      {"backup of a closed database", false, false, true, true},
      {"restore over a shared database", true, true, true},
      {"restore over a database", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPwdBase& db = Rewritten(c.shared);
    if (c.closed) CloseDatabaseAndRefresh(&db);
    const std::string lock = db.FileName() + kLockFileSuffix;
    std::vector<bool> held;
    BackupFiles().copy_file = [&held, lock](const std::string& from, const std::string& to) {
      held.push_back(TDatabaseLockFile::IsHeldByOthers(lock));
      DefaultBackupFileOps().copy_file(from, to);
    };
    if (c.restore) {
      const std::string backup = MakeBackupOf(db.FileName());
      AnswerFileDialog(backup);
      AnswerRestoreDialog("Restore backup over existing database");
      AnswerMessageBox(IDOK);
      RestoreDatabase(*mf_);
    } else {
      AnswerFileDialog(root_ + "/copy.zqb");
      AnswerMessageBox(IDOK);
      BackupDatabase(*mf_);
    }
    EXPECT_EQ(held, std::vector<bool>{c.locked});
    EXPECT_FALSE(FileExists(lock));
    BackupFiles() = DefaultBackupFileOps();
  }
}

TEST_F(BackupRestoreTest, ARestoreWaitsForTheLockAndCancelCopiesNothing) {
  ManualClock clock;
  const ScopedClockOverride no_waiting(clock);
  TPwdBase& db = OpenTheDatabase("Family", true);
  const std::string file = db.FileName();
  const std::string backup = MakeBackupOf(file);
  WriteDatabase(file, "Family", true);
  const std::string before = ReadFile(file);
  // Another program is saving the database.
  TDatabaseLockFile other;
  ASSERT_TRUE(other.TryAcquire(file + kLockFileSuffix, false));
  AnswerFileDialog(backup);
  AnswerRestoreDialog("Restore backup over existing database");
  std::string text;
  AnswerMessageBox(IDCANCEL, &text);
  RestoreDatabase(*mf_);
  EXPECT_EQ(text, "Cannot lock database 'Family' for exclusive access.");
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_GE(clock.SleptMilliseconds(), 9000u);
}

}  // namespace
}  // namespace pelorin::shell
