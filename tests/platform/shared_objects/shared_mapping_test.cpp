// Shared memory blocks and named mutexes of this user's processes: made zero-filled and shared by
// name, objects another user could have planted left alone, and a mutex whose waits are bounded
// by the program's clock and that a dying holder hands on.
#include "platform/shared_objects/shared_mapping.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "crypto/exception.h"
#include "platform/shared_objects/named_event.h"
#include "platform/shared_objects/named_mutex.h"
#include "platform/support/platform_test_env.h"
#include "platform/text_time/clock.h"
#include "support/child_process.h"
#include "support/mutex_held_elsewhere.h"
#include "support/shared_objects_test.h"

namespace pelorin {
namespace {

class SharedMappingTest : public ::testing::Test {
 protected:
  testing::ScopedSharedObjects objects_;
};

TEST_F(SharedMappingTest, ABlockIsMadeZeroFilledAndEveryOpenSeesTheSameBytes) {
  errno = 0;
  EXPECT_EQ(SharedMapping::Open("Block", 300), nullptr);
  EXPECT_EQ(errno, ENOENT);
  std::unique_ptr<SharedMapping> made = SharedMapping::Create("Block", 300);
  EXPECT_TRUE(made->Created());
  std::unique_ptr<SharedMappingView> view = made->Map();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->Size(), 300u);
  for (const uint8_t byte : view->Bytes()) ASSERT_EQ(byte, 0);
  view->Bytes()[299] = 0x5A;

  // Made again: the same block, content kept; opened in another process: the same bytes.
  std::unique_ptr<SharedMapping> again = SharedMapping::Create("Block", 300);
  EXPECT_FALSE(again->Created());
  EXPECT_EQ(again->Map()->Bytes()[299], 0x5A);
  const pid_t child = testing::Spawn([] {
    std::unique_ptr<SharedMapping> other = SharedMapping::Open("Block", 300);
    if (other == nullptr) return 2;
    std::unique_ptr<SharedMappingView> mapped = other->Map();
    if (mapped->Bytes()[299] != 0x5A) return 3;
    mapped->Bytes()[0] = 0x11;
    return 0;
  });
  EXPECT_EQ(testing::ExitCode(child), 0);
  EXPECT_EQ(view->Bytes()[0], 0x11);
  // A view outlives the mapping object that made it.
  made.reset();
  EXPECT_EQ(view->Bytes()[0], 0x11);
}

TEST_F(SharedMappingTest, AnObjectOpenToOthersOrSmallerThanAskedIsNeverUsed) {
  ManualClock clock;  // a planted object that looks like a block is waited for by this clock
  ScopedClockOverride use(clock);
  struct Case {
    const char* name;
    mode_t mode;
    off_t size;
  };
  const Case cases[] = {{"readable by others", 0644, 4096},
                        {"writable by the group", 0620, 4096},
                        {"smaller than asked", 0600, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = UserObjectPath("Planted");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, c.mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, c.mode), 0);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ::close(fd);
    errno = 0;
    EXPECT_EQ(SharedMapping::Open("Planted", 4096), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_THROW(SharedMapping::Create("Planted", 4096), Exception);
    EXPECT_THROW(NamedMutex::Create("Planted"), Exception);
    SharedMapping::Remove("Planted");
  }
}

TEST_F(SharedMappingTest, ABlockAnotherMakerHasNotSizedYetIsSizedByTheSecondMaker) {
  // The other maker has created the object and not yet come to sizing it.
  const int fd = ::open(UserObjectPath("Racing").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchmod(fd, 0600), 0);
  errno = 0;
  EXPECT_EQ(SharedMapping::Open("Racing", 300), nullptr) << "nothing in it yet";
  EXPECT_EQ(errno, ENOENT);
  std::unique_ptr<SharedMapping> second = SharedMapping::Create("Racing", 300);
  EXPECT_FALSE(second->Created());
  std::unique_ptr<SharedMappingView> view = second->Map();
  ASSERT_NE(view, nullptr);
  view->Bytes()[299] = 7;
  // The first maker sizes it now, to the same size: the content stays.
  ASSERT_EQ(::ftruncate(fd, 300), 0);
  ::close(fd);
  EXPECT_EQ(SharedMapping::Open("Racing", 300)->Map()->Bytes()[299], 7);
}

TEST_F(SharedMappingTest, TheNamespaceOfATestKeepsItsObjectsApart) {
  const std::string own = UserObjectPath("RJV_FormData");
  EXPECT_EQ(own, objects_.RuntimeFolder() + "/pelorin/" + objects_.Namespace() + "-RJV_FormData");
}

// Another local user makes every name of the form exchange first, wherever it can: the global
// shared-memory names and the user's runtime folder (where it may not). The user's own objects
// are still made, opened and shared between the user's processes.
TEST_F(SharedMappingTest, NamesAnotherUserTookFirstStayTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::vector<std::string> names = {"RJV_FormData", "RJV_FormData_Mutex",
                                          "RJV_FormDataLoadedEvent"};
  std::vector<std::string> global;
  for (const std::string& name : names) {
    global.push_back("/pelorin-" + std::to_string(::geteuid()) + "-" + objects_.Namespace() + "-" +
                     name);
  }
  const std::string folder = objects_.RuntimeFolder() + "/pelorin";
  ASSERT_EQ(UserObjectPath("RJV_FormData").rfind(folder + "/", 0), 0u);
  // Open the way to the folder as far as a careless system would; the folder itself stays 0700.
  ASSERT_EQ(::chmod(objects_.RuntimeFolder().c_str(), 0777), 0);
  const int planted = testing::RunAsOtherUser([&] {
    for (const std::string& name : global) {
      const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 || ::ftruncate(fd, 65536) != 0) return 2;
      ::close(fd);
    }
    for (const std::string& name : names) {
      const std::string path = folder + "/" + objects_.Namespace() + "-" + name;
      if (::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666) >= 0) return 3;
      if (::symlink("/etc/passwd", path.c_str()) == 0) return 4;
    }
    return 0;
  });
  struct Unlink {
    const std::vector<std::string>& names;
    ~Unlink() {
      for (const std::string& name : names) ::shm_unlink(name.c_str());
    }
  } unlink_global{global};
  ASSERT_EQ(planted, 0) << "the other user could not plant its objects as planned";

  std::unique_ptr<SharedMapping> block = SharedMapping::Create("RJV_FormData", 65536);
  EXPECT_TRUE(block->Created());
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Create("RJV_FormData_Mutex");
  std::unique_ptr<NamedEvent> loaded =
      NamedEvent::Create("RJV_FormDataLoadedEvent", EventReset::kManual, false);
  block->Map()->Bytes()[8] = 0x42;
  const pid_t peer = testing::Spawn([] {
    std::unique_ptr<SharedMapping> other = SharedMapping::Open("RJV_FormData", 65536);
    std::unique_ptr<NamedMutex> other_mutex = NamedMutex::Open("RJV_FormData_Mutex");
    std::unique_ptr<NamedEvent> other_event = NamedEvent::Open("RJV_FormDataLoadedEvent");
    if (other == nullptr || other_mutex == nullptr || other_event == nullptr) return 2;
    NamedMutexLock lock(*other_mutex, 3000);
    if (!lock.Locked() || other->Map()->Bytes()[8] != 0x42) return 3;
    other_event->Set();
    return 0;
  });
  EXPECT_TRUE(loaded->Wait(10000));
  EXPECT_EQ(testing::ExitCode(peer), 0);
  struct stat st {};
  ASSERT_EQ(::stat(UserObjectPath("RJV_FormData").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A link in a name's place is never followed: the object is not there.
TEST_F(SharedMappingTest, ALinkInTheNamesPlaceIsNotFollowed) {
  const std::string target = objects_.RuntimeFolder() + "/elsewhere";
  {
    std::unique_ptr<SharedMapping> made = SharedMapping::Create("Elsewhere", 300);
    ASSERT_EQ(::rename(UserObjectPath("Elsewhere").c_str(), target.c_str()), 0);
  }
  ASSERT_EQ(::symlink(target.c_str(), UserObjectPath("Linked").c_str()), 0);
  errno = 0;
  EXPECT_EQ(SharedMapping::Open("Linked", 300), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_THROW(SharedMapping::Create("Linked", 300), Exception);
}

class NamedMutexTest : public SharedMappingTest {};

TEST_F(NamedMutexTest, AHeldMutexTimesOutByTheClockAndIsHadOnceLetGo) {
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Create("Mutex");
  EXPECT_EQ(NamedMutex::Open("Other"), nullptr);
  {
    testing::MutexHeldElsewhere other("Mutex");
    ManualClock clock(0xFFFFF000u);  // the wait runs across the wrap of the tick count
    ScopedClockOverride use(clock);
    EXPECT_FALSE(mutex->Lock(3000));
    EXPECT_GE(clock.SleptMilliseconds(), 3000u);
    EXPECT_LT(clock.SleptMilliseconds(), 3010u);
    EXPECT_FALSE(mutex->Lock(0));
  }
  ASSERT_TRUE(mutex->Lock(10000));
  // The holder may take it again; each take is let go.
  ASSERT_TRUE(mutex->Lock(0));
  mutex->Unlock();
  mutex->Unlock();
}

// Another process cuts the mutex's file short: the mutex is no longer shared, so it is never
// taken, whatever the memory left under it says; the program is not ended by the fault.
TEST_F(NamedMutexTest, AMutexCutShortByAnotherProcessIsNeverTaken) {
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Create("Mutex");
  const std::string path = UserObjectPath("Mutex");
  const pid_t child = testing::Spawn([&path] { return ::truncate(path.c_str(), 0) == 0 ? 0 : 1; });
  ASSERT_EQ(testing::ExitCode(child), 0);
  EXPECT_THROW(static_cast<void>(mutex->Lock(0)), Exception);
  EXPECT_THROW(static_cast<void>(mutex->Lock(3000)), Exception);
}

TEST_F(NamedMutexTest, AMutexWhoseMakerNeverFinishesIsRefusedAfterAShortWait) {
  // Made as a block of the right size, never set up as a mutex.
  std::unique_ptr<SharedMapping> block = SharedMapping::Create("Unready", 256);
  ManualClock clock;
  ScopedClockOverride use(clock);
  errno = 0;
  EXPECT_EQ(NamedMutex::Open("Unready"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_THROW(NamedMutex::Create("Unready"), Exception);
  EXPECT_GE(clock.SleptMilliseconds(), 200u) << "both waited for the maker";
  EXPECT_LE(clock.SleptMilliseconds(), 210u);
}

TEST_F(NamedMutexTest, AHolderThatDiesHandsTheMutexOn) {
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Create("Mutex");
  const pid_t child = testing::Spawn([] {
    std::unique_ptr<NamedMutex> other = NamedMutex::Open("Mutex");
    if (other == nullptr || !other->Lock(10000)) return 2;
    ::_exit(0);  // dies holding it
  });
  ASSERT_EQ(testing::ExitCode(child), 0);
  ASSERT_TRUE(mutex->Lock(10000));
  mutex->Unlock();
  std::unique_ptr<NamedMutex> opened = NamedMutex::Open("Mutex");
  NamedMutexLock lock(*opened, 0);
  EXPECT_TRUE(lock.Locked());
}

}  // namespace
}  // namespace pelorin
