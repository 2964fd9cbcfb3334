// Random GUIDs, their text forms and the random numbers below a bound.
#include "platform/system/guid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <thread>

#include "platform/system/random.h"

namespace pelorin {
namespace {

TEST(GuidTest, TextFormAndLayout) {
  TGuid guid;
  const uint8_t bytes[16] = {0x03, 0xA6, 0x7B, 0x08, 0x9D, 0x19, 0xD7, 0x11,
                             0xAF, 0xED, 0xA6, 0x7C, 0xF4, 0x7C, 0x40, 0x5E};
  std::copy(std::begin(bytes), std::end(bytes), guid.bytes.begin());
  EXPECT_EQ(GuidToString(guid), "{087BA603-199D-11D7-AFED-A67CF47C405E}");
  EXPECT_EQ(guid.Data1(), 0x087BA603u);
  EXPECT_EQ(guid.Data2(), 0x199Du);
  EXPECT_EQ(guid.Data3(), 0x11D7u);
  EXPECT_EQ(StringToGuid("{087ba603-199d-11d7-afed-a67cf47c405e}"), guid);
  for (const char* bad :
       {"", "087BA603-199D-11D7-AFED-A67CF47C405E", "{087BA603-199D-11D7-AFED-A67CF47C405}",
        "{087BA603+199D-11D7-AFED-A67CF47C405E}", "{087BA603-199D-11D7-AFED-A67CF47C405G}",
        "{087BA603-199D-11D7-AFED-A67CF47C405E}x"}) {
    EXPECT_FALSE(StringToGuid(bad)) << bad;
  }
  // The form without braces is read where either form may come.
  EXPECT_EQ(StringToGuidEitherForm("087ba603-199d-11d7-afed-a67cf47c405e"), guid);
  EXPECT_EQ(StringToGuidEitherForm("{087BA603-199D-11D7-AFED-A67CF47C405E}"), guid);
  for (const char* bad : {"", "{087BA603-199D-11D7-AFED-A67CF47C405E", "087BA603-199D-11D7-AFED",
                          "{{087BA603-199D-11D7-AFED-A67CF47C405E}}"}) {
    EXPECT_FALSE(StringToGuidEitherForm(bad)) << bad;
  }
  EXPECT_TRUE(TGuid{}.IsNull());
}

TEST(GuidTest, NewGuidsAreRandomVersion4) {
  std::set<TGuid> seen;
  for (int i = 0; i < 200; ++i) {
    const TGuid guid = NewGuid();
    EXPECT_EQ(guid.Data3() >> 12, 4);
    EXPECT_EQ(guid.bytes[8] & 0xC0, 0x80);
    EXPECT_EQ(StringToGuid(GuidToString(guid)), guid);
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 200u);
  for (uint32_t bound : {1u, 3u, 1000u}) EXPECT_LT(RandomBelow(bound), bound);
  EXPECT_EQ(RandomBelow(0), 0u);
}

// GUIDs come from a block of random bytes fetched for many: a forked child must not hand out
// the ones its parent hands out next, nor may two threads share them.
TEST(GuidTest, AForkedChildAndOtherThreadsMakeGuidsOfTheirOwn) {
  (void)NewGuid();  // the block is there before the fork
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TGuid guids[8];
    NewGuids(guids);
    const bool written = ::write(pipe_fds[1], guids, sizeof guids) == sizeof guids;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  TGuid theirs[8];
  ASSERT_EQ(::read(pipe_fds[0], theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::set<TGuid> seen(std::begin(theirs), std::end(theirs));
  TGuid ours[8];
  NewGuids(ours);
  seen.insert(std::begin(ours), std::end(ours));
  TGuid other_thread[8];
  std::thread([&] { NewGuids(other_thread); }).join();
  seen.insert(std::begin(other_thread), std::end(other_thread));
  EXPECT_EQ(seen.size(), 24u);
}

}  // namespace
}  // namespace pelorin
