// Dates and times as day numbers, and their conversions.
#include "platform/text_time/date_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>

#include "crypto/exception.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

// Runs each test with the time zone set to UTC, so the expected numbers hold on machines in other
// zones. The old value is put back afterwards, and had_ tells an unset TZ from an empty one. tzset
// must follow each change for the C library to take it over.
class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = ::getenv("TZ");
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
  // The whole part counts days from 1899-12-30 and the fraction is the time of day. Before that
  // date the fraction still runs forward: 06:00 on 29 December is day -1 and a quarter, written
  // -1.25 and not -0.75.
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
  EXPECT_EQ(DayOfWeek(0.0), 7) << "1899-12-30 was a Saturday";
  // Days run from Sunday as 1 to Saturday as 7, so this Thursday is 5.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 12, 19)), 5);
  EXPECT_DOUBLE_EQ(DateOf(36526.75), 36526.0);
}

TEST_F(DateTimeTest, ConversionsToTheSystemAndFileTimes) {
  EXPECT_DOUBLE_EQ(DateTimeFromTimeT(0), 25569.0);
  EXPECT_EQ(DateTimeToTimeT(25569.5), 43200);
  const auto point =
      std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(250);
  // 250 milliseconds have no exact value as a fraction of a day, so the round trip is equal only
  // because the result is rounded.
  EXPECT_EQ(DateTimeToSystemTime(DateTimeFromSystemTime(point)), point);
  // File times count steps of 100 nanoseconds from 1601-01-01; 1970 begins 134774 days later, and
  // 134774 * 864000000000 gives this number.
  EXPECT_EQ(FileTimeFromSystemTime(std::chrono::system_clock::from_time_t(0)),
            116444736000000000ULL);
  // The nanoseconds are a multiple of 100, as a file time cannot hold finer steps.
  const timespec ts{1700000000, 123456700};
  EXPECT_EQ(TimespecFromFileTime(FileTimeFromTimespec(ts)).tv_nsec, ts.tv_nsec);
  EXPECT_DOUBLE_EQ(DateTimeFromFileTime(116444736000000000ULL), 25569.0);
  EXPECT_EQ(FileTimeFromDateTime(25569.0), 116444736000000000ULL);
  ManualClock clock(0, std::chrono::system_clock::from_time_t(86400 * 2));
  ScopedClockOverride use(clock);
  EXPECT_DOUBLE_EQ(Now(), 25571.0);
  EXPECT_DOUBLE_EQ(Today(), 25571.0);
}

}  // namespace
}  // namespace pelorin
