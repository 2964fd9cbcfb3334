// The program's clock and its manual stand-in.
#include "platform/text_time/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace pelorin {
namespace {

TEST(ClockTest, ManualClockReplacesTheSystemClockAndNeverSleeps) {
  // The tick starts 256 below the 32-bit limit, so 60000 milliseconds later it reads 60000 - 256 =
  // 59744, less than the start.
  ManualClock clock(0xFFFFFF00u, std::chrono::system_clock::from_time_t(86400));
  {
    ScopedClockOverride use(clock);
    const uint32_t start = GetTickCount();
    Sleep(60000);  // would be a minute for real
    EXPECT_EQ(clock.SleptMilliseconds(), 60000u);
    EXPECT_TRUE(TickElapsed(GetTickCount(), start, 60000)) << "across the 32-bit wrap";
    EXPECT_FALSE(TickElapsed(GetTickCount(), start, 60001));
    EXPECT_LT(GetTickCount(), start) << "the tick wrapped";
    EXPECT_EQ(AppClock().Now(), std::chrono::system_clock::from_time_t(86400 + 60));
  }
  // Leaving the block ends the override, so the manual clock is no longer the program's clock.
  EXPECT_NE(&AppClock(), &clock);
  SystemClock real;
  const uint32_t a = real.TickCount();
  EXPECT_TRUE(TickElapsed(real.TickCount(), a, 0));
}

}  // namespace
}  // namespace pelorin
