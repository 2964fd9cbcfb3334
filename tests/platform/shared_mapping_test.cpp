// Shared memory blocks and named mutexes of this user's processes: made zero-filled and shared by
// name, objects another user could have planted left alone, and a mutex whose waits are bounded
// by the program's clock and that a dying holder hands on.
#include "platform/shared_mapping.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "crypto/exception.h"
#include "platform/clock.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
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
    const std::string path = UserObjectName("Planted");
    const int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, c.mode);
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
  const int fd = ::shm_open(UserObjectName("Racing").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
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
  const std::string own = UserObjectName("RJV_FormData");
  EXPECT_EQ(own, "/pelorin-" + std::to_string(::geteuid()) + "-" + objects_.Namespace() +
                     "-RJV_FormData");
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
