// Clock, random GUIDs, dates and the wiped buffer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "crypto/exception.h"
#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"
#include "platform/system/random.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/date_time.h"

namespace pelorin {
namespace {

TEST(ClockTest, ManualClockReplacesTheSystemClockAndNeverSleeps) {
  // The tick starts 256 ms below the 32-bit wrap, so a sleep of 60000 ms ends at tick 59744,
  // numerically below the start.
  ManualClock clock(0xFFFFFF00u, std::chrono::system_clock::from_time_t(86400));
  {
    ScopedClockOverride use(clock);
    const uint32_t start = GetTickCount();
    Sleep(60000);  // would be a minute for real
    EXPECT_EQ(clock.SleptMilliseconds(), 60000u);
    // Elapsed time has to be taken as an unsigned difference modulo 2^32: 59744 - 0xFFFFFF00 gives
    // exactly 60000, so one millisecond more has not passed yet.
    EXPECT_TRUE(TickElapsed(GetTickCount(), start, 60000)) << "across the 32-bit wrap";
    EXPECT_FALSE(TickElapsed(GetTickCount(), start, 60001));
    EXPECT_LT(GetTickCount(), start) << "the tick wrapped";
    EXPECT_EQ(AppClock().Now(), std::chrono::system_clock::from_time_t(86400 + 60));
  }
  // Leaving the block ended the override, so the application clock is no longer the manual one.
  EXPECT_NE(&AppClock(), &clock);
  SystemClock real;
  const uint32_t a = real.TickCount();
  EXPECT_TRUE(TickElapsed(real.TickCount(), a, 0));
}

TEST(GuidTest, TextFormAndLayout) {
  TGuid guid;
  // The first three fields are stored little-endian, so 03 A6 7B 08 reads as 087BA603; the last
  // eight bytes appear in the text in stored order.
  const uint8_t bytes[16] = {0x03, 0xA6, 0x7B, 0x08, 0x9D, 0x19, 0xD7, 0x11,
                             0xAF, 0xED, 0xA6, 0x7C, 0xF4, 0x7C, 0x40, 0x5E};
  std::copy(std::begin(bytes), std::end(bytes), guid.bytes.begin());
  EXPECT_EQ(GuidToString(guid), "{087BA603-199D-11D7-AFED-A67CF47C405E}");
  EXPECT_EQ(guid.Data1(), 0x087BA603u);
  EXPECT_EQ(guid.Data2(), 0x199Du);
  EXPECT_EQ(guid.Data3(), 0x11D7u);
  EXPECT_EQ(StringToGuid("{087ba603-199d-11d7-afed-a67cf47c405e}"), guid);
  // In turn: empty, no braces, one digit short, a wrong separator, a digit outside hex, and text
  // after the closing brace.
  for (const char* bad :
       {"", "087BA603-199D-11D7-AFED-A67CF47C405E", "{087BA603-199D-11D7-AFED-A67CF47C405}",
        "{087BA603+199D-11D7-AFED-A67CF47C405E}", "{087BA603-199D-11D7-AFED-A67CF47C405G}",
        "{087BA603-199D-11D7-AFED-A67CF47C405E}x"}) {
    EXPECT_FALSE(StringToGuid(bad)) << bad;
  }
  // The form without braces is read where either form may come.
  EXPECT_EQ(StringToGuidEitherForm("087ba603-199d-11d7-afed-a67cf47c405e"), guid);
  EXPECT_EQ(StringToGuidEitherForm("{087BA603-199D-11D7-AFED-A67CF47C405E}"), guid);
  // Braces must come as one matching pair or not at all, and a missing last group is refused.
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
    // The top four bits of the third field hold the version, and the top two bits of byte 8 hold
    // the variant, binary 10.
    EXPECT_EQ(guid.Data3() >> 12, 4);
    EXPECT_EQ(guid.bytes[8] & 0xC0, 0x80);
    EXPECT_EQ(StringToGuid(GuidToString(guid)), guid);
    seen.insert(guid);
  }
  // A set drops duplicates, so the full count proves that no GUID came twice.
  EXPECT_EQ(seen.size(), 200u);
  for (uint32_t bound : {1u, 3u, 1000u}) EXPECT_LT(RandomBelow(bound), bound);
  // No number lies below zero, so a bound of 0 is a special case that yields 0.
  EXPECT_EQ(RandomBelow(0), 0u);
}

// GUIDs come from a block of random bytes fetched for many: a forked child must not hand out
// the ones its parent hands out next, nor may two threads share them.
TEST(GuidTest, AForkedChildAndOtherThreadsMakeGuidsOfTheirOwn) {
  (void)NewGuid();  // the block is there before the fork
  // After the fork the two processes no longer share memory, so the child's GUIDs come back
  // through a pipe.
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
  // The parent has closed its own write end, so a child that ends without writing causes a short
  // read here, not a hang.
  ASSERT_EQ(::read(pipe_fds[0], theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::set<TGuid> seen(std::begin(theirs), std::end(theirs));
  // Drawn after the fork from the state the child inherited a copy of: a block reused on both
  // sides would repeat the child's values here.
  TGuid ours[8];
  NewGuids(ours);
  seen.insert(std::begin(ours), std::end(ours));
  TGuid other_thread[8];
  std::thread([&] { NewGuids(other_thread); }).join();
  seen.insert(std::begin(other_thread), std::end(other_thread));
  // Three batches of eight; one GUID shared between any two would make the set smaller.
  EXPECT_EQ(seen.size(), 24u);
}

// Pins the time zone to UTC so that the expected values do not depend on the machine, then puts
// the caller's setting back. Each change of TZ is followed by tzset, which makes the C library
// take it up.
class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = ::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned; had_ tells an empty TZ
    // from an unset one.
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_)
      ::setenv("TZ", saved_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(DateTimeTest, KnownDays) {
  struct Case {
    DateTimeParts parts;
    TDateTime value;
  };
  // Day 0 is 1899-12-30. Before it, the fraction still counts forward from midnight although the
  // number is negative: 06:00 on 1899-12-29 is day -1 with a time of 0.25, written -1.25 and not
  // -0.75.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},   {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1970, 1, 1, 0, 0, 0, 0}, 25569.0}, {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25}, {{2024, 2, 29, 18, 0, 0, 0}, 45351.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value);
    EXPECT_EQ(DecodeDateTime(c.value), c.parts);
  }
  EXPECT_THROW(EncodeDate(2023, 2, 29), Exception);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), Exception);
  // Rounding to the millisecond may reach the next midnight.
  EXPECT_EQ(DecodeDateTime(1.0 - 1e-10), (DateTimeParts{1899, 12, 31, 0, 0, 0, 0}));
  // Days are numbered from Sunday as 1 to Saturday as 7, so the Thursday below is 5.
  EXPECT_EQ(DayOfWeek(0.0), 7) << "1899-12-30 was a Saturday";
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 12, 19)), 5);
  EXPECT_DOUBLE_EQ(DateOf(36526.75), 36526.0);
}

TEST_F(DateTimeTest, ConversionsToTheSystemAndFileTimes) {
  EXPECT_DOUBLE_EQ(DateTimeFromTimeT(0), 25569.0);
  EXPECT_EQ(DateTimeToTimeT(25569.5), 43200);
  // A double holding a day count near 45000 resolves only about half a microsecond, so the exact
  // match below relies on rounding on the way back.
  const auto point =
      std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(250);
  EXPECT_EQ(DateTimeToSystemTime(DateTimeFromSystemTime(point)), point);
  // File times count 100 ns steps from 1601-01-01, which puts the Unix epoch at 11644473600
  // seconds times 10^7.
  EXPECT_EQ(FileTimeFromSystemTime(std::chrono::system_clock::from_time_t(0)),
            116444736000000000ULL);
  // The nanoseconds are a multiple of 100, so a file time can hold them without loss.
  const timespec ts{1700000000, 123456700};
  EXPECT_EQ(TimespecFromFileTime(FileTimeFromTimespec(ts)).tv_nsec, ts.tv_nsec);
  EXPECT_DOUBLE_EQ(DateTimeFromFileTime(116444736000000000ULL), 25569.0);
  EXPECT_EQ(FileTimeFromDateTime(25569.0), 116444736000000000ULL);
  // Midnight two days after the epoch is 25569 + 2, and with no time of day Now and Today agree.
  ManualClock clock(0, std::chrono::system_clock::from_time_t(86400 * 2));
  ScopedClockOverride use(clock);
  EXPECT_DOUBLE_EQ(Now(), 25571.0);
  EXPECT_DOUBLE_EQ(Today(), 25571.0);
}

TEST(SecureBufferTest, ShrinkingWipesTheTailInsideTheBlock) {
  SecureBuffer buffer(std::string_view("secret-password"));
  // Kept from before the shrink to look past the new size; this is valid only while resize leaves
  // the block in place.
  const uint8_t* block = buffer.data();
  buffer.resize(6);
  EXPECT_EQ(buffer.view(), "secret");
  // The bytes cut off still belong to the buffer's block (capacity): they must be zero.
  ASSERT_GE(buffer.capacity(), 15u);
  for (size_t i = 6; i < 15; ++i) EXPECT_EQ(block[i], 0) << i;
  // Index 7 held the "p" of "password" before the cut, so a leftover byte would show here.
  buffer.resize(8);
  EXPECT_EQ(buffer[7], 0) << "grown bytes are zero";
}

TEST(SecureBufferTest, AppendAssignMoveAndCompare) {
  SecureBuffer a({1, 2, 3});
  // The source lies in the buffer itself, so growth must not release the old block before its
  // bytes are copied.
  a.append(a.data(), a.size());  // from itself
  a.append(a.data() + 1, 2);
  for (int i = 0; i < 40; ++i) a.push_back(9);  // forces moves to larger blocks
  // 3 + 3 + 2 + 40 bytes; the first eight are 1 2 3 1 2 3 2 3, which gives the values at 5 and 6.
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a[5], 3);
  EXPECT_EQ(a[6], 2);
  SecureBuffer b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.size(), 48u);
  SecureBuffer c = b.Clone();
  EXPECT_TRUE(c.EqualsConstantTime(b.span()));
  // One flipped bit must break equality, and b staying unchanged shows that the clone has its own
  // bytes.
  c[0] ^= 1;
  EXPECT_FALSE(c.EqualsConstantTime(b.span()));
  // Source and target overlap: the bytes 2, 3, 1 from index 1 move to the front, so the first
  // becomes 2.
  c.assign(c.data() + 1, 3);
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], 2);
  c.clear();
  // Unlike shrinking with resize, clear gives up the block as well.
  EXPECT_EQ(c.capacity(), 0u);
}

}  // namespace
}  // namespace pelorin
