#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/text_time/clock.h"

namespace pelorin::testing {

// The program's clock for a test: time moves only when the test moves it, and the clock counts
// how often it was read, so that the test can go on once a waiter has seen the new time.
class WatchedClock final : public Clock {
 public:
  explicit WatchedClock(uint32_t tick) : clock_(tick) {}
  uint32_t TickCount() override {
    {
      const std::lock_guard lock(mutex_);
      ++reads_;
    }
    read_.notify_all();
    return clock_.TickCount();
  }
  std::chrono::system_clock::time_point Now() override { return clock_.Now(); }
  void Sleep(uint32_t milliseconds) override { clock_.Sleep(milliseconds); }

  // Moves the time on, then waits (a bounded time) until the clock has been read twice more:
  // the later read surely saw the new time. False when that did not happen.
  bool AdvanceAndWaitForALook(uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    const uint64_t before = reads_;
    clock_.Advance(milliseconds);
    return read_.wait_for(lock, std::chrono::seconds(10), [&] { return reads_ >= before + 2; });
  }
  void Advance(uint32_t milliseconds) { clock_.Advance(milliseconds); }

 private:
  ManualClock clock_;
  std::mutex mutex_;
  std::condition_variable read_;
  uint64_t reads_ = 0;
};

}  // namespace pelorin::testing
