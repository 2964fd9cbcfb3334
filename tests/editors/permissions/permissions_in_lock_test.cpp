// The permissions change is applied under the lock of the item's own database, which a second
// process shares: a refused lock applies nothing and leaves nothing to unlock, a save of the
// other process is read first, and after the caller's one unlock the other process can write.
#include "editors/permissions/permissions_in_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "database/items/pwd_items_list.h"
#include "database/support/database_file_test_support.h"
#include "gui/services/shell_services.h"
#include "platform/text_time/clock.h"
#include "support/child_process.h"

namespace pelorin::editors {
namespace {

using namespace file_testing;

// The shell's lock operations straight on the engine, as the workspace does for one database.
class EngineShell : public gui::ShellServices {
 public:
  bool LockDatabase(TPwdBase& base, int seconds, bool) override {
    return base.LockDatabase(seconds);
  }
  void UnlockDatabase(TPwdBase& base, bool) override {
    static_cast<void>(base.UnlockDatabase(false));
  }
  bool ReloadIfChangedByOthers(TPwdBase& base) override { return base.ReloadIfChangedByOthers(); }
};

using pelorin::testing::ExitCode;
using pelorin::testing::Spawn;

class PermissionsInLockTest : public DatabaseFileTest {
 protected:
  void SetUp() override {
    DatabaseFileTest::SetUp();
    db_ = Path("shared.pwd");
    TPwdBase creator;
    creator.SetFileName(db_);
    creator.SetPassword(kDbPassword);
    creator.SetConcurrentWrite(true);
    AddFolder(creator, "Shared");
    AddFolder(creator, "Other");
    creator.Save();
    base_.SetFileName(db_);
    ASSERT_TRUE(base_.LockDatabase(1));
    base_.Open(kDbPassword);
    base_.UnlockDatabase(false);
  }

  static TPwdFolder* Folder(TPwdBase& base, const char* name) {
    for (TPwdItem* item : base.GetItems()->Items()) {
      auto* folder = item->IsFolder() ? static_cast<TPwdFolder*>(item) : nullptr;
      if (folder != nullptr && folder->Name() == name) return folder;
    }
    return nullptr;
  }

  // Another process opens the database, runs `change` on it under the lock and saves.
  int OtherProcess(const std::function<void(TPwdBase&)>& change) {
    return ExitCode(Spawn([&] {
      try {
        TPwdBase other;
        other.SetFileName(db_);
        if (!other.LockDatabase(1)) return 2;
        other.Open(kDbPassword);
        change(other);
        other.Save();
        return other.UnlockDatabase(false) ? 0 : 3;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "other process: %s\n", e.what());
        return 4;
      }
    }));
  }

  std::string db_;
  TPwdBase base_;
  EngineShell shell_;
};

TEST_F(PermissionsInLockTest, AppliedChangeKeepsOneLockForTheCallerOnly) {
  TPwdItem* shared = Folder(base_, "Shared");
  PermissionsEditor editor(*shared, false);
  editor.SetInherit(false);
  editor.SetAllow(0, false);
  editor.Accept();
  // Meanwhile the other process renames a folder: the change is applied to the re-read tree.
  ASSERT_EQ(OtherProcess([&](TPwdBase& other) {
              TPwdFolder* folder = Folder(other, "Other");
              folder->Edit();
              folder->SetName("Renamed");
              folder->Post();
            }),
            0);

  ASSERT_TRUE(ApplyPermissionsInLock(editor, *shared, shell_));
  EXPECT_EQ(base_.LockCount(), 1);
  EXPECT_NE(Folder(base_, "Renamed"), nullptr);
  TPwdItem* applied = Folder(base_, "Shared");
  ASSERT_FALSE(applied->InheritsPermissions());
  EXPECT_EQ(applied->Permissions()->GetItem(0)->Rights().find('I'), std::string::npos);
  ASSERT_TRUE(base_.Modified());
  base_.Save();
  shell_.UnlockDatabase(base_, false);
  EXPECT_EQ(base_.LockCount(), 0);
  EXPECT_FALSE(base_.IsLocked());

  // The other process is not blocked, and sees the change.
  EXPECT_EQ(OtherProcess([](TPwdBase& other) {
              const TPwdFolder* folder = Folder(other, "Shared");
              if (folder == nullptr || folder->InheritsPermissions()) throw std::exception();
            }),
            0);
}

TEST_F(PermissionsInLockTest, RefusedLockAppliesNothingAndLeavesNothingToUnlock) {
  ManualClock clock(0, std::chrono::system_clock::now());
  ScopedClockOverride useClock(clock);
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = Spawn([&] {
    TPwdBase other;
    other.SetFileName(db_);
    if (!other.LockDatabase(1)) return 2;
    char c = 'L';
    if (::write(held[1], &c, 1) != 1) return 3;
    if (::read(release[0], &c, 1) != 1) return 4;
    return other.UnlockDatabase(false) ? 0 : 5;
  });
  char c = 0;
  ASSERT_EQ(::read(held[0], &c, 1), 1);

  TPwdItem* shared = Folder(base_, "Shared");
  PermissionsEditor editor(*shared, false);
  editor.SetInherit(false);
  editor.Accept();
  EXPECT_FALSE(ApplyPermissionsInLock(editor, *shared, shell_));
  EXPECT_TRUE(shared->InheritsPermissions());
  EXPECT_FALSE(base_.Modified());
  EXPECT_EQ(base_.LockCount(), 0);
  EXPECT_EQ(clock.SleptMilliseconds(), 9750u);

  ASSERT_EQ(::write(release[1], "x", 1), 1);
  EXPECT_EQ(ExitCode(holder), 0);
  // The caller unlocks nothing; the next lock and unlock pair frees the file again.
  ASSERT_TRUE(base_.LockDatabase(1));
  EXPECT_EQ(base_.LockCount(), 1);
  base_.UnlockDatabase(false);
  EXPECT_FALSE(base_.IsLocked());
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

TEST_F(PermissionsInLockTest, ItemDeletedByTheOtherProcessReleasesTheLock) {
  TPwdItem* shared = Folder(base_, "Shared");
  PermissionsEditor editor(*shared, false);
  editor.SetInherit(false);
  editor.Accept();
  ASSERT_EQ(OtherProcess([&](TPwdBase& other) { Folder(other, "Shared")->Destroy(); }), 0);
  try {
    (void)ApplyPermissionsInLock(editor, *shared, shell_);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kFolderDeletedByOther);
  }
  EXPECT_EQ(base_.LockCount(), 0);
  EXPECT_FALSE(base_.IsLocked());
}

}  // namespace
}  // namespace pelorin::editors
