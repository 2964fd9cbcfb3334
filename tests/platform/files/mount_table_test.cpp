// The mount table and its watch: a file system mounted and unmounted is told once each, in a
// mount namespace of the test's own so that nothing outside it sees the mounts.
#include "platform/files/mount_table.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/support/platform_test_env.h"
#include "support/child_process.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

class MountTableTest : public PlatformTest {};

bool Listed(const std::string& mount_point) {
  const std::vector<MountEntry> table = ReadMountTable();
  return std::any_of(table.begin(), table.end(),
                     [&](const MountEntry& m) { return m.mount_point == mount_point; });
}

// What the child saw, one bit a step; kAll when every step went as it should.
enum Step : int {
  kQuietAtFirst = 1,
  kMountTold = 2,
  kToldOnce = 4,
  kMountListed = 8,
  kUnmountTold = 16,
  kUnmountGone = 32,
  kAll = 63,
};
constexpr int kNoNamespace = 100;

TEST_F(MountTableTest, AMountAndAnUnmountAreToldOnceEach) {
  const std::string point = data_ + "/stick";
  ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
  const pid_t child = pelorin::testing::Spawn([&] {
    // A namespace of its own whose mounts do not reach the machine's.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return kNoNamespace;
    }
    MountTableWatch watch;
    if (!watch.Valid()) return 0;
    int seen = 0;
    if (!watch.TakeChange()) seen |= kQuietAtFirst;
    if (::mount("pelorin-test", point.c_str(), "tmpfs", 0, "size=64k") != 0) return seen;
    if (watch.TakeChange()) seen |= kMountTold;
    if (!watch.TakeChange()) seen |= kToldOnce;
    if (Listed(point)) seen |= kMountListed;
    ::umount(point.c_str());
    if (watch.TakeChange()) seen |= kUnmountTold;
    if (!Listed(point)) seen |= kUnmountGone;
    return seen;
  });
  const int seen = pelorin::testing::ExitCode(child);
  if (seen == kNoNamespace) GTEST_SKIP() << "no mount namespace of our own may be made here";
  EXPECT_EQ(seen, kAll);
  EXPECT_FALSE(Listed(point)) << "the test's mount reached the machine";
}

TEST_F(MountTableTest, AWatchOfAnotherFileTellsNothing) {
  WriteFile(data_ + "/plain", "50 32 0:44 / /x rw - tmpfs none rw\n");
  MountTableWatch plain(data_ + "/plain");
  EXPECT_TRUE(plain.Valid());
  EXPECT_FALSE(plain.TakeChange());
  MountTableWatch missing(data_ + "/missing");
  EXPECT_FALSE(missing.Valid());
  EXPECT_FALSE(missing.TakeChange());
  const std::vector<MountEntry> table = ReadMountTable(data_ + "/plain");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].mount_point, "/x");
  EXPECT_TRUE(ReadMountTable(data_ + "/missing").empty());
}

}  // namespace
}  // namespace pelorin
