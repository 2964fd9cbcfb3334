// The backup copies of a database: their names, which files count as copies of which database,
// the rotation to the number of copies kept, the plan from settings, policy and the database's
// own settings, and what a failing backup does to the save.
#include "shell/databases/backup_copies.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/dialogs/message_box.h"
#include "platform/files/checked_io.h"
#include "platform/files/temp_file.h"
#include "platform/settings/policies.h"
#include "platform/settings/registry.h"
#include "platform/system/system_error.h"
#include "platform/text_time/clock.h"
#include "shell/databases/save_database.h"
#include "shell/saving/saving_test_support.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using testing::AnswerMessageBox;
using testing::FileMode;
using testing::FilesIn;

TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  return EncodeDateTime({year, month, day, hour, minute, second, 0});
}

class BackupRotationTest : public testing::SavingTest {
 protected:
  void Touch(const std::string& name) { WriteFile(backups_ + "/" + name, "old copy"); }
};

TEST_F(BackupRotationTest, CopyNamesCarryTheBaseNameAndTheLocalTime) {
  EXPECT_EQ(BackupCopyName("/data/RJV1.dat", At(2024, 1, 31, 23, 59, 58)),
            "RJV1_20240131_235958.zqb");
  EXPECT_EQ(BackupCopyName("/data/RJV1.dat", At(2025, 12, 1, 0, 0, 0)), "RJV1_20251201_000000.zqb");
  // Only the last extension goes; a name without one stays whole.
  EXPECT_EQ(BackupCopyName("/d/My.base.dat", At(2024, 2, 3, 4, 5, 6)),
            "My.base_20240203_040506.zqb");
  EXPECT_EQ(BackupCopyName("/d/Plain", At(2024, 2, 3, 4, 5, 6)), "Plain_20240203_040506.zqb");
}

TEST_F(BackupRotationTest, OnlyTheBaseNameFollowedByATimeStampIsACopy) {
  struct Case {
    const char* name;
    bool copy_of_rjv1;
  };
  const Case cases[] = {
      {"RJV1_20240131_235958.zqb", true},
      {"RJV10_20240131_235958.zqb", false},  // the copy of RJV10.dat
      {"RJV1_0_20240131_235958.zqb", false},
      {"XRJV1_20240131_235958.zqb", false},
      {"rjv1_20240131_235958.zqb", false},  // another file on a case-sensitive system
      {"RJV1_2024013_235958.zqb", false},
      {"RJV1_20240131_2359588.zqb", false},
      {"RJV1_2024o131_235958.zqb", false},
      {"RJV1_20240131-235958.zqb", false},
      {"RJV1_20240131_235958.zqb.tmp", false},
      {"RJV1_20240131_235958.dat", false},
      {"RJV1.zqb", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBackupCopyOf(c.name, "RJV1"), c.copy_of_rjv1) << c.name;
  }
}

TEST_F(BackupRotationTest, RotationKeepsTheNumberOfCopiesAndRemovesTheOldest) {
  const std::vector<std::string> seven = {"RJV1_20240101_000000.zqb", "RJV1_20240102_000000.zqb",
                                          "RJV1_20240103_000000.zqb", "RJV1_20240104_000000.zqb",
                                          "RJV1_20240105_000000.zqb", "RJV1_20240106_000000.zqb",
                                          "RJV1_20240107_000000.zqb"};
  // Files that are no copies of RJV1.dat, which no rotation touches.
  const std::vector<std::string> others = {"RJV10_20230101_000000.zqb", "RJV10_20230102_000000.zqb",
                                           "RJV1_notes.zqb", "RJV1_20230101_000000.zqb.part"};
  const TDateTime now = At(2024, 2, 1, 12, 30, 15);
  const std::string fresh = "RJV1_20240201_123015.zqb";
  struct Case {
    int32_t count;
    std::vector<std::string> existing;
    std::vector<std::string> kept;  // of RJV1's copies, after the save
  };
  const Case cases[] = {
      {5, seven, {seven[3], seven[4], seven[5], seven[6], fresh}},
      {7, seven, {seven[1], seven[2], seven[3], seven[4], seven[5], seven[6], fresh}},
      {9, seven, {seven[0], seven[1], seven[2], seven[3], seven[4], seven[5], seven[6], fresh}},
      {1, seven, {fresh}},
      {0, seven, {fresh}},
      {-4, seven, {fresh}},
      {3, {}, {fresh}},
      // Two saves within the same second: the second overwrites the first one's copy.
      {3, {seven[6], fresh}, {seven[6], fresh}},
  };
  const std::string database = Path("RJV1.dat");
  WriteFile(database, "current database");
  for (const Case& c : cases) {
    fs::remove_all(backups_);
    fs::create_directories(backups_);
    for (const std::string& name : c.existing) Touch(name);
    for (const std::string& name : others) Touch(name);

    const std::string made = MakeBackupCopy(database, backups_, c.count, now);

    EXPECT_EQ(made, backups_ + "/" + fresh);
    EXPECT_EQ(ReadFile(made), "current database");
    std::vector<std::string> expected = c.kept;
    expected.insert(expected.end(), others.begin(), others.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(backups_), expected) << "count " << c.count;
  }
}

TEST_F(BackupRotationTest, ACopyIsPrivateToItsOwnerWhateverTheDatabaseFileAllows) {
  const std::string database = Path("RJV1.dat");
  WriteFile(database, "content");
  ::chmod(database.c_str(), 0644);
  const mode_t umask_saved = ::umask(022);
  const std::string made =
      MakeBackupCopy(database, backups_ + "/new/deep", 5, At(2024, 5, 6, 7, 8, 9));
  ::umask(umask_saved);
  EXPECT_EQ(FileMode(made), 0600u);
  EXPECT_EQ(ReadFile(made), "content");
  // The folders made for the copies are the owner's alone too.
  EXPECT_EQ(FileMode(backups_ + "/new"), 0700u);
  EXPECT_EQ(FileMode(backups_ + "/new/deep"), 0700u);
}

TEST_F(BackupRotationTest, TheSaveCopiesTheFileAsItWasOnTheInjectedClock) {
  auto db = NewSavedBase("RJV1.dat");
  const std::string before = ReadFile(db->FileName());
  db->SetDescription("changed");
  // 1 March 2024, 08:09:10 local time.
  ManualClock clock(1000, DateTimeToSystemTime(At(2024, 3, 1, 8, 9, 10)));
  ScopedClockOverride use(clock);

  SaveDatabase(*db, BackupChoice::kWithBackup);

  EXPECT_EQ(FilesIn(backups_), std::vector<std::string>{"RJV1_20240301_080910.zqb"});
  EXPECT_EQ(ReadFile(backups_ + "/RJV1_20240301_080910.zqb"), before);
  EXPECT_FALSE(db->Modified());
  EXPECT_NE(ReadFile(db->FileName()), before);

  // Without a backup asked for, nothing is copied.
  clock.SetNow(DateTimeToSystemTime(At(2024, 3, 1, 9, 0, 0)));
  db->SetDescription("again");
  SaveDatabase(*db, BackupChoice::kWithoutBackup);
  EXPECT_EQ(FilesIn(backups_).size(), 1u);
}

// A copy killed while it was made leaves its temporary file (a whole or partial copy of the
// database, which opens with the password of its time): the next backup removes it, but not the
// temporary file of a copy that is being made.
TEST_F(BackupRotationTest, KilledCopiesAreClearedAwayButACopyBeingMadeIsNot) {
  auto db = NewSavedBase("RJV1.dat");
  fs::create_directories(backups_);
  const pid_t killed = ::fork();
  if (killed == 0) {
    TempFile partial = CreateTempFile(backups_, "ZQTF");
    WriteAll(partial.Fd(), "half a copy", partial.Path());
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(FilesIn(backups_).size(), 1u);
  const std::string stale = FilesIn(backups_)[0];
  TempFile live = CreateTempFile(backups_, "ZQTF");
  const std::string live_name = live.Path().substr(backups_.size() + 1);

  // The next save, two minutes later.
  ManualClock clock(1000, std::chrono::system_clock::now() + std::chrono::minutes(2));
  ScopedClockOverride use(clock);
  db->SetDescription("changed");
  SaveDatabase(*db, BackupChoice::kWithBackup);
  const std::vector<std::string> left = FilesIn(backups_);
  EXPECT_EQ(std::count(left.begin(), left.end(), stale), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), live_name), 1);
  EXPECT_EQ(left.size(), 2u) << "the live temporary file and the new copy";
}

TEST_F(BackupRotationTest, ANewDatabaseWithoutFileGetsNoCopy) {
  TPwdBase db;
  db.SetFileName(Path("RJV3.dat"));
  db.SetPassword(testing::kTestPassword);
  SaveDatabase(db, BackupChoice::kWithBackup);
  EXPECT_TRUE(FileExists(Path("RJV3.dat")));
  EXPECT_TRUE(FilesIn(backups_).empty());
}

TEST_F(BackupRotationTest, ThePlanFollowsTheSettingsThePolicyAndTheDatabase) {
  TPwdBase db;
  db.SetBackupFolder("%APP%/own");
  db.SetBackupCopies(2);
  struct Case {
    uint32_t options;
    bool backup_on_save;
    bool policy_off;
    bool enabled;
    std::string folder;
    int32_t count;
  };
  const std::string own = program_ + "/own";
  const Case cases[] = {
      {0, true, false, true, backups_, 5},
      {0, false, false, false, "", 0},
      {0, true, true, false, "", 0},
      // The database's own settings: the policy and the program's setting do not count.
      {kOptionIndividualBackup | kOptionBackupBeforeSave, false, true, true, own, 2},
      {kOptionIndividualBackup, true, false, false, "", 0},
      {kOptionBackupBeforeSave, true, false, true, backups_, 5},  // bit 4 alone does nothing
  };
  for (const Case& c : cases) {
    db.SetOptions(c.options);
    AppOptions().BackupOnSave = c.backup_on_save;
    registry::SetValue(RegistryRoot::CurrentUser, kUserPolicyKey,
                       RegValue::Integer("DisableAutoBackup", c.policy_off ? 1 : 0));
    const BackupPlan plan = PlanBackup(db);
    EXPECT_EQ(plan.enabled, c.enabled) << c.options << c.backup_on_save << c.policy_off;
    EXPECT_EQ(plan.folder, c.folder);
    EXPECT_EQ(plan.count, c.count);
  }
  // The policy's folder comes before the program's.
  db.SetOptions(0);
  AppOptions().BackupOnSave = true;
  registry::SetValue(RegistryRoot::CurrentUser, kUserPolicyKey,
                     RegValue::String("AutoBackupFolder", "%APP%/policy"));
  registry::SetValue(RegistryRoot::CurrentUser, kUserPolicyKey,
                     RegValue::Integer("DisableAutoBackup", 0));
  EXPECT_EQ(PlanBackup(db).folder, program_ + "/policy");
}

TEST_F(BackupRotationTest, AFailedCopyIsShownAndTheSaveGoesOn) {
  auto db = NewSavedBase("RJV1.dat");
  db->SetDescription("changed");
  BackupFiles().copy_file = [](const std::string&, const std::string& target) {
    throw SystemError("Cannot create file " + target, ENOSPC);
  };
  std::string shown;
  AnswerMessageBox(IDOK, &shown);
  SaveDatabase(*db, BackupChoice::kWithBackup);
  EXPECT_EQ(shown.rfind("Error during backup operation.\nCannot create file " + backups_, 0), 0u)
      << shown;
  EXPECT_NE(shown.find("No space left on device"), std::string::npos) << shown;
  EXPECT_FALSE(db->Modified());
  EXPECT_TRUE(FilesIn(backups_).empty());
}

TEST_F(BackupRotationTest, AnOldCopyThatCannotBeDeletedStopsEveryNewCopy) {
  // The rotation raises at the copy it cannot delete, before it makes a new one: while that copy
  // stays, every save shows the error and the folder keeps its old copies only.
  fs::create_directories(backups_);
  Touch("RJV1_20240101_000000.zqb");
  Touch("RJV1_20240102_000000.zqb");
  AppOptions().BackupCnt = 2;
  BackupFiles().remove_file = [](const std::string& path) {
    throw SystemError("Cannot delete file " + path, EACCES);
  };
  auto db = NewSavedBase("RJV1.dat");
  for (int save = 0; save < 2; ++save) {
    db->SetDescription("change " + std::to_string(save));
    std::string shown;
    AnswerMessageBox(IDOK, &shown);
    SaveDatabase(*db, BackupChoice::kWithBackup);
    EXPECT_NE(shown.find("Cannot delete file " + backups_ + "/RJV1_20240101_000000.zqb"),
              std::string::npos)
        << shown;
    EXPECT_FALSE(db->Modified());
    EXPECT_EQ(FilesIn(backups_),
              (std::vector<std::string>{"RJV1_20240101_000000.zqb", "RJV1_20240102_000000.zqb"}));
  }
}

}  // namespace
}  // namespace pelorin::shell
