#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/text_time/clock.h"

namespace pelorin::testing {

// The program's clock for a test: time moves only when the test moves it, and the clock counts
// how often it was read, so that the test can go on once a waiter has seen the new time.
class WatchedClock final : public Clock {
 public:
  explicit WatchedClock(uint32_t tick) : clock_(tick) {}
  uint32_t TickCount() override {
    ++reads_;
    return clock_.TickCount();
  }
  std::chrono::system_clock::time_point Now() override { return clock_.Now(); }
  void Sleep(uint32_t milliseconds) override { clock_.Sleep(milliseconds); }

  // Moves the time on, then waits (a bounded time) until the clock has been read twice more:
  // the later read surely saw the new time. False when that did not happen.
  bool AdvanceAndWaitForALook(uint32_t milliseconds) {
    const uint64_t before = reads_.load();
    clock_.Advance(milliseconds);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reads_.load() < before + 2) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void Advance(uint32_t milliseconds) { clock_.Advance(milliseconds); }

 private:
  ManualClock clock_;
  std::atomic<uint64_t> reads_{0};
};

}  // namespace pelorin::testing
