// A shared mapping that another process cuts short under the program: the program goes on with
// private zeros and is told; a bus error anywhere else still ends the program.
#include "platform/shared_objects/guarded_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/files/checked_io.h"
#include "support/child_process.h"

namespace pelorin {
namespace {

constexpr size_t kSize = 65536;

class GuardedMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/pelorin-guarded-XXXXXX";
    fd_.Reset(::mkstemp(name));
    ASSERT_TRUE(fd_.IsOpen());
    path_ = name;
    ASSERT_EQ(::ftruncate(fd_.Get(), kSize), 0);
  }
  void TearDown() override { ::unlink(path_.c_str()); }

  // Another process makes the file `size` bytes long.
  void CutInAnotherProcess(off_t size) {
    const std::string path = path_;
    EXPECT_EQ(testing::ExitCode(
                  testing::Spawn([&] { return ::truncate(path.c_str(), size) == 0 ? 0 : 1; })),
              0);
  }

  UniqueFd fd_;
  std::string path_;
};

TEST_F(GuardedMappingTest, AFileCutShortUnderTheMappingGivesZerosAndSaysSo) {
  std::unique_ptr<GuardedMapping> mapping = GuardedMapping::Map(fd_.Get(), kSize);
  ASSERT_NE(mapping, nullptr);
  std::unique_ptr<GuardedMapping> other = GuardedMapping::Map(fd_.Get(), 4096);
  ASSERT_NE(other, nullptr);
  mapping->Data()[0] = 0x11;
  mapping->Data()[kSize - 1] = 0x22;
  EXPECT_FALSE(mapping->Cut());

  CutInAnotherProcess(4096);
  // The first page is still in the file; the last is not: reading it would be a bus error.
  EXPECT_EQ(mapping->Data()[kSize - 1], 0);
  EXPECT_TRUE(mapping->Cut());
  // The whole mapping is private now: written and read without faulting, no longer shared.
  mapping->Data()[0] = 0x33;
  EXPECT_EQ(mapping->Data()[0], 0x33);
  EXPECT_FALSE(other->Cut());
  EXPECT_EQ(other->Data()[0], 0x11);

  // Cut to nothing under a mapping that has not faulted yet: a write faults, and is kept
  // privately.
  CutInAnotherProcess(0);
  other->Data()[1] = 0x44;
  EXPECT_TRUE(other->Cut());
  EXPECT_EQ(other->Data()[1], 0x44);
}

TEST_F(GuardedMappingTest, ABusErrorOutsideAGuardedMappingStillEndsTheProgram) {
  std::unique_ptr<GuardedMapping> guarded = GuardedMapping::Map(fd_.Get(), kSize);
  ASSERT_NE(guarded, nullptr);
  EXPECT_DEATH(
      {
        void* plain = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.Get(), 0);
        if (plain == MAP_FAILED || ::ftruncate(fd_.Get(), 0) != 0) std::_Exit(0);
        static_cast<volatile uint8_t*>(plain)[kSize - 1] = 1;
        std::_Exit(0);
      },
      "");
}

}  // namespace
}  // namespace pelorin
