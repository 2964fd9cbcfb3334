// Renaming the database files under a new template: every database gets the first free name,
// except those another process holds, which keep theirs.
#include "editors/options/rename_database_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "database/file/lock_file.h"
#include "database/file/pwd_base.h"
#include "options_test_support.h"
#include "platform/files/file_share.h"

namespace pelorin {
namespace {

class RenameDatabaseFilesTest : public testing::OptionsDialogTest {
 protected:
  void SetUp() override {
    OptionsDialogTest::SetUp();
    base_ = data_ + "/Bases";
    std::filesystem::create_directories(base_);
    // Written after the base SetUp, which would otherwise replace it with an empty ini file.
    Ini("[Options]\nDbFileNameTemplate=DB*.dat\n");
  }
  TPwdBase& Database(const std::string& name) {
    // The file's content is its original name, so a test can tell after the renaming which
    // database ended up under which name.
    WriteFile(base_ + "/" + name, name);
    auto db = std::make_unique<TPwdBase>();
    db->SetFileName(base_ + "/" + name);
    // The shell gets a plain pointer while owned_ keeps the object. Each database is allocated
    // separately, so references returned earlier stay valid when the vector grows.
    shell.databases.push_back(db.get());
    owned_.push_back(std::move(db));
    return *owned_.back();
  }
  std::string base_;
  std::vector<std::unique_ptr<TPwdBase>> owned_;
};

TEST_F(RenameDatabaseFilesTest, HeldDatabasesKeepTheirNamesTheOthersFollowTheTemplate) {
  TPwdBase& free1 = Database("RJV1.dat");
  TPwdBase& open_elsewhere = Database("RJV2.dat");
  TPwdBase& locked_elsewhere = Database("RJV3.dat");
  TPwdBase& free2 = Database("RJV4.dat");
  // Another copy of the program has the second open and is changing the third.
  SharedFile held =
      SharedFile::Open(open_elsewhere.FileName(), FileAccess::ReadWrite, FileShare::DenyWrite);
  // Like the shared file above, this lock must stay in scope until the renaming is done, or its
  // database would count as free.
  TDatabaseLockFile lock;
  ASSERT_TRUE(lock.TryAcquire(locked_elsewhere.FileName() + kLockFileSuffix, false));
  EXPECT_TRUE(DatabaseHeldByOthers(open_elsewhere.FileName()));
  EXPECT_TRUE(DatabaseHeldByOthers(locked_elsewhere.FileName()));
  EXPECT_FALSE(DatabaseHeldByOthers(free1.FileName()));

  RenameDatabaseFiles();
  EXPECT_EQ(log.events, (std::vector<std::string>{"CloseAllDatabases"}));
  EXPECT_EQ(free1.FileName(), base_ + "/DB1.dat");
  // Held databases use up no number: the fourth database becomes DB2, not DB4, since only the
  // first was renamed before it.
  EXPECT_EQ(free2.FileName(), base_ + "/DB2.dat");
  EXPECT_EQ(ReadFile(base_ + "/DB1.dat"), "RJV1.dat");
  EXPECT_EQ(ReadFile(base_ + "/DB2.dat"), "RJV4.dat");
  EXPECT_EQ(open_elsewhere.FileName(), base_ + "/RJV2.dat");
  EXPECT_EQ(locked_elsewhere.FileName(), base_ + "/RJV3.dat");
  EXPECT_TRUE(FileExists(base_ + "/RJV2.dat"));
  EXPECT_TRUE(FileExists(base_ + "/RJV3.dat"));
  EXPECT_FALSE(FileExists(base_ + "/RJV1.dat"));
}

TEST_F(RenameDatabaseFilesTest, ALeftoverLockFileHoldsNothing) {
  TPwdBase& db = Database("RJV1.dat");
  // The lock file exists but nobody has acquired it, unlike in the test above; its mere presence
  // must not block the renaming.
  WriteFile(db.FileName() + kLockFileSuffix, "");
  EXPECT_FALSE(DatabaseHeldByOthers(db.FileName()));
  RenameDatabaseFiles();
  EXPECT_EQ(db.FileName(), base_ + "/DB1.dat");
}

TEST_F(RenameDatabaseFilesTest, PolicyTemplateWins) {
  // The ini file still says DB*.dat from SetUp, so Corp1.pwd shows that the policy value takes
  // precedence and that the extension comes from the template too.
  Policy(RegValue::String("DbFileNameTemplate", "Corp*.pwd"));
  EXPECT_EQ(DbFileNameTemplate(), "Corp*.pwd");
  TPwdBase& db = Database("RJV1.dat");
  RenameDatabaseFiles();
  EXPECT_EQ(db.FileName(), base_ + "/Corp1.pwd");
}

}  // namespace
}  // namespace pelorin
