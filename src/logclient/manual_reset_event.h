#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pelorin {

// An event that stays set until it is reset, for one thread to wake others. A wait first
// watches the event for a few microseconds before it sleeps: a reply on a fast connection often
// comes within that time, and the waiter then needs no wake-up.
class ManualResetEvent {
 public:
  static constexpr std::chrono::microseconds kSpin{50};

  explicit ManualResetEvent(bool initially_set = false) : set_(initially_set) {}

  // Notifies under the lock: a waiter may destroy the event as soon as it sees it set, so the
  // setter must be done with it by the time the waiter can take the lock.
  void Set() {
    std::lock_guard lock(mutex_);
    set_.store(true, std::memory_order_release);
    condition_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    set_.store(false, std::memory_order_release);
  }
  // Only a hint unless the caller holds the event's own guarantee (see Spin).
  bool IsSet() const { return set_.load(std::memory_order_acquire); }
  // True when the event was set within the time.
  bool WaitFor(uint32_t milliseconds) {
    if (Spin(milliseconds)) {
      return true;
    }
    std::unique_lock lock(mutex_);
    return condition_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [this] { return IsSet(); });
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return IsSet(); });
  }

 private:
  // Watches the flag without the lock; once it is seen set, takes the lock once, so that the
  // setter has left Set before the caller goes on (and perhaps destroys the event).
  bool Spin(uint32_t milliseconds) {
    const auto end = std::chrono::steady_clock::now() +
                     (milliseconds == 0 ? std::chrono::microseconds(0) : kSpin);
    do {
      if (IsSet()) {
        std::lock_guard lock(mutex_);
        return true;
      }
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::atomic<bool> set_;
};

}  // namespace pelorin
