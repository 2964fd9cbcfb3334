#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace pelorin {

// The program's one source of time. Code asks the current clock (AppClock) instead of the system,
// so tests can put a ManualClock in its place and never sleep for real.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since boot (CLOCK_BOOTTIME), wrapping at 2^32. Compare ticks by unsigned
  // subtraction (TickElapsed), never by "<".
  virtual uint32_t TickCount() = 0;
  // Wall clock.
  virtual std::chrono::system_clock::time_point Now() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// The real clock.
class SystemClock final : public Clock {
 public:
  uint32_t TickCount() override;
  std::chrono::system_clock::time_point Now() override;
  void Sleep(uint32_t milliseconds) override;
};

// A clock for tests: time moves only when told to; Sleep advances it at once.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint32_t tick = 0, std::chrono::system_clock::time_point now =
                                              std::chrono::system_clock::time_point{});
  uint32_t TickCount() override;
  std::chrono::system_clock::time_point Now() override;
  void Sleep(uint32_t milliseconds) override;
  void Advance(uint32_t milliseconds);
  void SetTick(uint32_t tick);
  void SetNow(std::chrono::system_clock::time_point now);
  // Total of all Sleep calls, so tests can check what would have been waited.
  uint64_t SleptMilliseconds();

 private:
  std::mutex mutex_;
  uint32_t tick_;
  std::chrono::system_clock::time_point now_;
  uint64_t slept_ = 0;
};

// The current clock (the system clock unless replaced). Any thread may ask it: the pointer to
// it is atomic and a clock guards its own state.
Clock& AppClock();
// Replaces the current clock for the life of the object, then puts the previous one back.
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(Clock& clock);
  ~ScopedClockOverride();
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

 private:
  Clock* previous_;
};

// Shorthands over AppClock().
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);
// True when at least `interval` ms have passed since tick `since` (wrap-safe).
inline bool TickElapsed(uint32_t now, uint32_t since, uint32_t interval) {
  return static_cast<uint32_t>(now - since) >= interval;
}

}  // namespace pelorin
