/*
 * Sends requests for ticks, wall time and sleeping through one atomic pointer to the current
 * clock. It starts at the system clock; ScopedClockOverride swaps it and restores what it found,
 * so nested overrides must end in reverse order and a replacement clock must outlive its override.
 */
#include "platform/text_time/clock.h"

#include <time.h>

#include <atomic>
#include <thread>

namespace pelorin {

namespace {

SystemClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

// A function-local static is set up on first use, so code that runs during static initialization
// can already ask for the time.
std::atomic<Clock*>& CurrentClock() {
  static std::atomic<Clock*> current{&TheSystemClock()};
  return current;
}

}  // namespace

uint32_t SystemClock::TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // Keeps the low 32 bits: 4294967301 ms since boot becomes tick 5.
  return static_cast<uint32_t>(ms);
}

std::chrono::system_clock::time_point SystemClock::Now() {
  return std::chrono::system_clock::now();
}

void SystemClock::Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ManualClock::ManualClock(uint32_t tick, std::chrono::system_clock::time_point now)
    : tick_(tick), now_(now) {}

uint32_t ManualClock::TickCount() {
  std::lock_guard lock(mutex_);
  return tick_;
}

std::chrono::system_clock::time_point ManualClock::Now() {
  std::lock_guard lock(mutex_);
  return now_;
}

// Moves tick and wall clock together like Advance, but also adds to slept_. That total is 64 bits
// wide and goes on counting when tick_ wraps.
void ManualClock::Sleep(uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  slept_ += milliseconds;
  tick_ += milliseconds;
  now_ += std::chrono::milliseconds(milliseconds);
}

void ManualClock::Advance(uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  tick_ += milliseconds;
  now_ += std::chrono::milliseconds(milliseconds);
}

void ManualClock::SetTick(uint32_t tick) {
  std::lock_guard lock(mutex_);
  tick_ = tick;
}

void ManualClock::SetNow(std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

uint64_t ManualClock::SleptMilliseconds() {
  std::lock_guard lock(mutex_);
  return slept_;
}

Clock& AppClock() { return *CurrentClock().load(); }

ScopedClockOverride::ScopedClockOverride(Clock& clock)
    : previous_(CurrentClock().exchange(&clock)) {}

ScopedClockOverride::~ScopedClockOverride() { CurrentClock().store(previous_); }

uint32_t GetTickCount() { return AppClock().TickCount(); }

void Sleep(uint32_t milliseconds) { AppClock().Sleep(milliseconds); }

}  // namespace pelorin
