// The lock file of a shared database within one process: nesting and the clamped count,
// waiting and giving up on the injected clock, leftovers old and fresh, never deleting a lock
// file another holder has, the header probe of the save counter, and reloading after another
// writer saved.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "database/changes/undo_list.h"
#include "database/file/lock_file.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/database_file_test_support.h"
#include "database/users/pwd_users.h"
#include "platform/text_time/clock.h"

namespace pelorin::file_testing {
namespace {

using std::chrono::seconds;

class LockFileTest : public DatabaseFileTest {
 protected:
  void SetUp() override {
    DatabaseFileTest::SetUp();
    db_ = Path("shared.pwd");
    lock_ = db_ + ".lock";
  }
  std::unique_ptr<TPwdBase> Base() {
    auto base = std::make_unique<TPwdBase>();
    base->SetFileName(db_);
    return base;
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  static ino_t Inode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
  }
  static TDatabaseLockFile::TimePoint Written(const std::string& path) {
    auto t = TDatabaseLockFile::LastWriteTime(path);
    EXPECT_TRUE(t.has_value()) << path;
    return t.value_or(TDatabaseLockFile::TimePoint{});
  }

  std::string db_;
  std::string lock_;
};

TEST_F(LockFileTest, NestedLocksKeepTheFileUntilTheLastUnlock) {
  ManualClock clock;
  ScopedClockOverride useClock(clock);
  auto base = Base();
  EXPECT_FALSE(base->IsLocked());
  ASSERT_TRUE(base->LockDatabase(1));
  EXPECT_TRUE(base->IsLocked());
  ASSERT_TRUE(Exists(lock_));
  struct stat st;
  ASSERT_EQ(::stat(lock_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(base->LockDatabase(1));
  EXPECT_EQ(base->LockCount(), 2);
  EXPECT_FALSE(base->UnlockDatabase(false));
  EXPECT_TRUE(base->IsLocked());
  EXPECT_TRUE(Exists(lock_));
  EXPECT_TRUE(base->UnlockDatabase(false));
  EXPECT_FALSE(base->IsLocked());
  EXPECT_FALSE(Exists(lock_));
  EXPECT_EQ(clock.SleptMilliseconds(), 0u);

  // An unbalanced unlock stops at 0: the next lock is released by its own unlock again.
  EXPECT_FALSE(base->UnlockDatabase(false));
  EXPECT_EQ(base->LockCount(), 0);
  ASSERT_TRUE(base->LockDatabase(1));
  EXPECT_EQ(base->LockCount(), 1);
  EXPECT_TRUE(base->UnlockDatabase(false));
  EXPECT_FALSE(Exists(lock_));

  // A forced unlock ends every level at once.
  ASSERT_TRUE(base->LockDatabase(1));
  ASSERT_TRUE(base->LockDatabase(1));
  EXPECT_TRUE(base->UnlockDatabase(true));
  EXPECT_EQ(base->LockCount(), 0);
  EXPECT_FALSE(Exists(lock_));
}

TEST_F(LockFileTest, NoSecondsMeansNoAttemptUnlessAlreadyHeld) {
  ManualClock clock;
  ScopedClockOverride useClock(clock);
  auto base = Base();
  for (int32_t secondsToWait : {0, -1, -100}) {
    EXPECT_FALSE(base->LockDatabase(secondsToWait)) << secondsToWait;
    EXPECT_EQ(base->LockCount(), 0);
    EXPECT_FALSE(Exists(lock_));
  }
  ASSERT_TRUE(base->LockDatabase(1));
  EXPECT_TRUE(base->LockDatabase(0));  // only counts
  EXPECT_EQ(base->LockCount(), 2);
  EXPECT_EQ(clock.SleptMilliseconds(), 0u);
}

// Two database objects exclude each other like two processes (each has its own open file
// description). The waiter tries four times a second, then gives up with its count as before.
TEST_F(LockFileTest, HeldLockMakesOthersWaitThenFail) {
  ManualClock clock;
  ScopedClockOverride useClock(clock);
  auto holder = Base();
  auto waiter = Base();
  ASSERT_TRUE(holder->LockDatabase(1));
  ASSERT_TRUE(waiter->LockDatabase(0) == false);
  EXPECT_FALSE(waiter->LockDatabase(2));
  EXPECT_EQ(waiter->LockCount(), 0);
  EXPECT_FALSE(waiter->IsLocked());
  EXPECT_EQ(clock.SleptMilliseconds(), 7u * 250u);  // 8 attempts, 250 ms between them
  EXPECT_TRUE(Exists(lock_));
  EXPECT_TRUE(holder->IsLocked());

  EXPECT_TRUE(holder->UnlockDatabase(false));
  EXPECT_TRUE(waiter->LockDatabase(1));
  EXPECT_TRUE(waiter->IsLocked());
  EXPECT_FALSE(holder->LockDatabase(1));
  // Closing the database releases its lock whatever the count.
  ASSERT_TRUE(waiter->LockDatabase(1));
  waiter->Close();
  EXPECT_FALSE(waiter->IsLocked());
  EXPECT_EQ(waiter->LockCount(), 0);
  EXPECT_FALSE(Exists(lock_));
  EXPECT_TRUE(holder->LockDatabase(1));
}

// A leftover nobody holds is taken in any case: one a minute or more off the clock (either
// way) is deleted and created anew, a fresher one is taken over by creation. A second name
// keeps the old file's inode from being reused, so a new file shows as a new inode.
TEST_F(LockFileTest, LeftoverLockFilesAreDeletedWhenStaleElseTakenOver) {
  struct Case {
    const char* what;
    int offsetSeconds;  // clock minus the leftover's last-write time
    bool deleted;
  };
  const Case cases[] = {
      {"two minutes old", 120, true},       {"one minute old", 60, true},
      {"two minutes ahead", -120, true},    {"thirty seconds old", 30, false},
      {"thirty seconds ahead", -30, false}, {"just written", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(lock_, "left behind by a crashed program");
    const std::string keep = Path("keep");
    ::unlink(keep.c_str());
    ASSERT_EQ(::link(lock_.c_str(), keep.c_str()), 0);
    const ino_t old = Inode(lock_);
    ManualClock clock(0, Written(lock_) + seconds(c.offsetSeconds));
    ScopedClockOverride useClock(clock);

    auto base = Base();
    ASSERT_TRUE(base->LockDatabase(1));
    EXPECT_EQ(Inode(lock_) != old, c.deleted);
    EXPECT_EQ(ReadFile(lock_), "");
    EXPECT_EQ(clock.SleptMilliseconds(), 0u);
    EXPECT_TRUE(base->UnlockDatabase(false));
    EXPECT_FALSE(Exists(lock_));
  }
}

// The age test must not take away a lock that is held: a stale-looking lock file of a live
// holder (a long lock, or a clock that differs) stays, and the waiter fails.
TEST_F(LockFileTest, StaleLookingLockFileOfALiveHolderIsNotDeleted) {
  auto holder = Base();
  ASSERT_TRUE(holder->LockDatabase(1));
  const ino_t held = Inode(lock_);
  for (int offset : {120, -120, 3600}) {
    SCOPED_TRACE(offset);
    ManualClock clock(0, Written(lock_) + seconds(offset));
    ScopedClockOverride useClock(clock);
    auto waiter = Base();
    EXPECT_FALSE(waiter->LockDatabase(1));
    EXPECT_EQ(clock.SleptMilliseconds(), 3u * 250u);
    ASSERT_TRUE(Exists(lock_));
    EXPECT_EQ(Inode(lock_), held);
  }
  EXPECT_TRUE(holder->IsLocked());
  EXPECT_TRUE(holder->UnlockDatabase(false));
  EXPECT_FALSE(Exists(lock_));
}

// The holder removes only its own lock file: a file put in its place by somebody else stays.
TEST_F(LockFileTest, UnlockLeavesAFileThatReplacedTheLockFile) {
  auto holder = Base();
  ASSERT_TRUE(holder->LockDatabase(1));
  const std::string other = Path("other");
  WriteFile(other, "someone else's");
  ASSERT_EQ(::rename(other.c_str(), lock_.c_str()), 0);
  EXPECT_TRUE(holder->UnlockDatabase(false));
  EXPECT_EQ(ReadFile(lock_), "someone else's");
}

// A symbolic link in the lock file's place is not followed (it would make the locker truncate
// whatever it points to): the lock cannot be had and the target stays as it was.
TEST_F(LockFileTest, LockFileIsNotFollowedThroughASymbolicLink) {
  const std::string target = Path("precious");
  WriteFile(target, "keep me");
  ASSERT_EQ(::symlink(target.c_str(), lock_.c_str()), 0);
  ManualClock clock(0, Written(target) + seconds(600));
  ScopedClockOverride useClock(clock);
  auto base = Base();
  EXPECT_FALSE(base->LockDatabase(1));
  EXPECT_EQ(base->LockCount(), 0);
  EXPECT_EQ(ReadFile(target), "keep me");
}

std::string Header(const char* sig, size_t sigSize, uint16_t major, bool minor, size_t total) {
  std::string bytes(sig, sigSize);
  bytes.append(reinterpret_cast<const char*>(&major), 2);
  if (minor) bytes.append(2, '\0');
  while (bytes.size() < total) bytes.push_back(static_cast<char>(0xA0 + bytes.size() % 16));
  return bytes;
}

std::string WithCounter(std::string bytes, size_t offset, uint32_t counter) {
  std::memcpy(bytes.data() + offset, &counter, 4);
  return bytes;
}

TEST_F(LockFileTest, ReadSaveCounterFollowsTheHeaderLayout) {
  const char* sig = reinterpret_cast<const char*>(kDatabaseSignature);
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t expected;
  };
  const Case cases[] = {
      {"2.20: after the versions", WithCounter(Header(sig, 6, 220, true, 64), 10, 0x11223344),
       0x11223344},
      {"2.30: after the GUID", WithCounter(Header(sig, 6, 230, true, 64), 26, 0x55667788),
       0x55667788},
      {"2.19", Header(sig, 6, 219, false, 64), 0},
      {"nosig", Header("nosig", 5, 230, true, 64), 0},
      {"not a database", std::string(64, 'x'), 0},
      {"shorter than the header", Header(sig, 6, 230, true, 29), 0},
      {"empty", std::string(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(db_, c.bytes);
    EXPECT_EQ(TPwdBase::ReadSaveCounter(db_), c.expected);
  }
  EXPECT_EQ(TPwdBase::ReadSaveCounter(Path("missing.pwd")), TPwdBase::kSaveCounterUnreadable);
  EXPECT_EQ(TPwdBase::ReadSaveCounter(dir_), TPwdBase::kSaveCounterUnreadable);

  auto base = Base();
  base->SetPassword(kDbPassword);
  base->Save();
  base->Save();
  EXPECT_EQ(base->SaveCounter(), 2u);
  EXPECT_EQ(TPwdBase::ReadSaveCounter(db_), 2u);
}

// Another writer saved: the reader notices by the counter and reloads, keeping its session and
// its undo list; without a new save nothing is read again.
TEST_F(LockFileTest, ReloadAfterAnotherWriterSavedKeepsSessionAndUndo) {
  TGuid aliceGuid;
  {
    auto base = Base();
    base->SetPassword(kDbPassword);
    base->SetConcurrentWrite(true);
    TPwdBaseUser* alice = base->Users().AddNew();
    alice->SetName("alice");
    alice->SetRights("IUDV");
    aliceGuid = alice->Guid();
    base->Save();
  }
  auto first = Base();
  first->Open(kDbPassword);
  ASSERT_TRUE(first->ConcurrentWrite());
  EXPECT_FALSE(first->FileHeld());
  first->Login(aliceGuid);
  ASSERT_EQ(first->UserName(), "alice");
  ASSERT_TRUE(first->LockDatabase(1));
  EXPECT_FALSE(first->ReloadIfChangedByOthers());
  AddRecord(*first, {{0, "alice's"}});
  const int32_t undo = first->UndoList().Count();
  ASSERT_GT(undo, 0);
  first->Save();
  EXPECT_TRUE(first->UnlockDatabase(false));

  auto second = Base();
  second->Open(kDbPassword);
  ASSERT_TRUE(second->LockDatabase(1));
  EXPECT_FALSE(second->ReloadIfChangedByOthers());
  AddRecord(*second, {{0, "default user's"}});
  second->Save();
  EXPECT_TRUE(second->UnlockDatabase(false));

  ASSERT_TRUE(first->LockDatabase(1));
  EXPECT_TRUE(first->ReloadIfChangedByOthers());
  EXPECT_FALSE(first->Reloading());
  EXPECT_TRUE(first->IsOpen());
  EXPECT_TRUE(first->IsLocked());
  EXPECT_EQ(first->UserName(), "alice");
  EXPECT_EQ(first->UndoList().Count(), undo);
  EXPECT_EQ(first->SaveCounter(), second->SaveCounter());
  ASSERT_EQ(first->AllRecords().Count(), 2);
  EXPECT_FALSE(first->ReloadIfChangedByOthers());
  EXPECT_TRUE(first->UnlockDatabase(false));

  // The file is gone: the reload fails, and the database is closed and unlocked.
  ASSERT_TRUE(first->LockDatabase(1));
  ASSERT_EQ(::unlink(db_.c_str()), 0);
  EXPECT_THROW(static_cast<void>(first->ReloadIfChangedByOthers()), std::exception);
  EXPECT_FALSE(first->Reloading());
  EXPECT_FALSE(first->IsOpen());
  EXPECT_FALSE(first->IsLocked());
  EXPECT_EQ(first->LockCount(), 0);
}

// Another instance reading or saving the file at the moment of an open holds it against
// writers for that moment: a shared database still opens writable (writers take turns through
// the lock file), one that is not shared opens read-only as before.
TEST_F(LockFileTest, SharedDatabaseOpenedWhileAnotherReadsItStaysWritable) {
  ManualClock clock;
  ScopedClockOverride useClock(clock);
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "not shared");
    {
      auto base = Base();
      base->SetPassword(kDbPassword);
      base->SetConcurrentWrite(shared);
      base->Save();
    }
    SharedFile other = SharedFile::Open(db_, FileAccess::ReadWrite, FileShare::DenyWrite);
    auto base = Base();
    base->Open(kDbPassword);
    ASSERT_TRUE(base->IsOpen());
    EXPECT_EQ(base->ConcurrentWrite(), shared);
    EXPECT_EQ(base->ReadOnly(), !shared);
    EXPECT_EQ(base->ReadOnlyReason(), shared ? 0 : 1);
    EXPECT_FALSE(base->FileHeld());
    if (shared) {
      other = SharedFile();
      ASSERT_TRUE(base->LockDatabase(1));
      AddRecord(*base, {{0, "written"}});
      base->Save();
      EXPECT_TRUE(base->UnlockDatabase(false));
    }
    base->Close();
  }
}

}  // namespace
}  // namespace pelorin::file_testing
