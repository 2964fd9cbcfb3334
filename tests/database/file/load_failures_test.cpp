// Loads that fail: a file of a newer version, a damaged or cut file, a plain section larger
// than any file holds. A failed load never leaves an empty database that could be saved over
// the file, and its error says what is wrong with which file.
#include "database/items/pwd_password.h"
#include "database/support/attachments_test_support.h"
#include "database/support/database_file_test_support.h"
#include "platform/clock.h"

namespace pelorin::file_testing {
namespace {

class LoadFailuresTest : public DatabaseFileTest {
 protected:
  // Retries and the wrong-password delay wait on this clock, never for real.
  ManualClock clock_{50000};
  ScopedClockOverride useClock_{clock_};

  // A shared database with two records and three attachments, saved to `path`.
  void SaveShared(const std::string& path) {
    TPwdBase base;
    base.SetFileName(path);
    base.SetPassword(kDbPassword);
    base.Archive().SetFilesKey(kDbPassword, kCipherIds);
    base.SetConcurrentWrite(true);
    TPwdFolder* bank = AddFolder(base, "Bank");
    TPwdPassword* first = AddRecord(*bank, {{0, "Main account"}, {1, "jdoe"}});
    TPwdPassword* second = AddRecord(*bank, {{0, "Savings"}});
    first->Edit();
    attachment_testing::Attach(*first, "a.txt", "first attachment");
    attachment_testing::Attach(*first, "b.txt", "second attachment");
    first->Post();
    second->Edit();
    attachment_testing::Attach(*second, "c.txt", "third attachment");
    second->Post();
    base.Save();
  }
  // A file of version 2.31, which this program does not read.
  std::string NewerVersionFile() {
    OldFileFixture f;
    f.major = 231;
    return WriteOldFile(f, kDbPassword);
  }
};

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Another program replaced a shared database's file with one of a newer version: the reload
// fails and closes the database, and nothing saves the empty database over the newer file.
TEST_F(LoadFailuresTest, ANewerFileFoundOnReloadIsNeverOverwritten) {
  const std::string path = Path("shared.pwd");
  SaveShared(path);
  TPwdBase base;
  base.SetFileName(path);
  base.Open(kDbPassword);
  ASSERT_EQ(base.AllRecords().Count(), 2);
  ASSERT_TRUE(base.LockDatabase(1));

  const std::string newer = NewerVersionFile();
  WriteFile(path, newer);
  EXPECT_EQ(MessageOf([&] { (void)base.ReloadIfChangedByOthers(); }),
            "Unsupported database version: 2.31");
  EXPECT_FALSE(base.IsOpen());
  EXPECT_FALSE(base.Reloading);
  EXPECT_TRUE(base.LoadFailed);
  EXPECT_NE(MessageOf([&] { base.Save(); }), "");
  // Even with a password set again the empty database is refused.
  base.SetPassword(kDbPassword);
  EXPECT_EQ(MessageOf([&] { base.Save(); }),
            "The database could not be loaded from its file and is not saved over it.\r" + path);
  EXPECT_EQ(ReadFile(path), newer);
}

// Opening such a file with the password fails like any other failed open: closed, the reason
// raised and shown in the name. Read without a password (the database list) it only names the
// version, and a save of that object is refused too.
TEST_F(LoadFailuresTest, ANewerFileIsNotOpenedAndNotSavedOver) {
  const std::string path = Path("newer.pwd");
  const std::string newer = NewerVersionFile();
  WriteFile(path, newer);
  TPwdBase opened;
  opened.SetFileName(path);
  EXPECT_EQ(MessageOf([&] { opened.Open(kDbPassword); }), "Unsupported database version: 2.31");
  EXPECT_FALSE(opened.IsOpen());
  EXPECT_EQ(opened.Name(), "newer.pwd (Unsupported database version: 2.31)");

  TPwdBase listed;
  listed.LoadFromFile(path);
  ASSERT_TRUE(listed.LoadFailed);
  listed.SetPassword(kDbPassword);
  AddFolder(listed, "New");
  EXPECT_EQ(MessageOf([&] { listed.Save(); }),
            "The database could not be loaded from its file and is not saved over it.\r" + path);
  EXPECT_EQ(ReadFile(path), newer);
  EXPECT_EQ(Listing(), std::vector<std::string>{"newer.pwd"});
}

}  // namespace
}  // namespace pelorin::file_testing
