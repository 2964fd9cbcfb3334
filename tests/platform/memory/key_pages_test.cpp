// Pages for long-lived keys: zero at first, left out of core dumps, locked where the limit of
// locked memory allows.
#include "platform/memory/key_pages.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "support/memory_map.h"

namespace pelorin {
namespace {

// The address and thread sanitizers replace mlock with a call that locks nothing and reports
// success.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMlockIsANoOp = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kMlockIsANoOp = true;
#else
constexpr bool kMlockIsANoOp = false;
#endif
#else
constexpr bool kMlockIsANoOp = false;
#endif

using testing_support::HasVmFlag;
using testing_support::VmFlagsAt;

TEST(KeyPagesTest, PagesAreOutOfCoreDumpsAndLockedWhereAllowed) {
  KeyPages pages(100);
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(pages.size(), page);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pages.data()) % page, 0u);
  const auto* bytes = static_cast<const uint8_t*>(pages.data());
  EXPECT_TRUE(std::all_of(bytes, bytes + pages.size(), [](uint8_t b) { return b == 0; }));

  EXPECT_TRUE(pages.ExcludedFromDumps());
  const std::string flags = VmFlagsAt(pages.data());
  EXPECT_TRUE(HasVmFlag(flags, "dd")) << flags;
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &limit), 0);
  if (limit.rlim_cur >= 64 * 1024) {
    EXPECT_TRUE(pages.Locked());
  }
  if (!kMlockIsANoOp) {
    EXPECT_EQ(HasVmFlag(flags, "lo"), pages.Locked()) << flags;
  }

  KeyPages large(3 * page + 1);
  EXPECT_EQ(large.size(), 4 * page);
  EXPECT_TRUE(HasVmFlag(VmFlagsAt(static_cast<char*>(large.data()) + 3 * page), "dd"));
}

TEST(KeyPagesTest, AnObjectLivesInThePagesUntilItGoes) {
  struct Key {
    explicit Key(uint8_t fill) { std::memset(bytes, fill, sizeof(bytes)); }
    uint8_t bytes[64];
  };
  InKeyPages<Key> key(0xA5);
  EXPECT_EQ(static_cast<const void*>(key.get()), key.Pages().data());
  EXPECT_EQ(key->bytes[63], 0xA5);
  EXPECT_TRUE(HasVmFlag(VmFlagsAt(key.get()), "dd"));
}

}  // namespace
}  // namespace pelorin
