#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/shared_objects/shared_mapping.h"

namespace pelorin {

namespace detail {
struct NamedMutexShared;  // the layout of the shared object (named_mutex.cpp)
}

// A mutex that this user's processes share by name, like the named mutexes the other side of a
// contract creates. It is a process-shared, robust and recursive pthread mutex in a shared
// memory object (SharedMapping: mode 0600, owner checked). A holder that dies leaves it to the
// next waiter, who gets it (as an abandoned mutex is handed on). Every wait is bounded.
class NamedMutex {
 public:
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Makes the mutex without an owner, or opens it when it exists already. Throws SystemError
  // when it can be neither made nor opened.
  static std::unique_ptr<NamedMutex> Create(std::string_view name);
  // The existing mutex, or nullptr (errno set: ENOENT when there is none).
  static std::unique_ptr<NamedMutex> Open(std::string_view name);
  static void Remove(std::string_view name);

  // Takes the mutex, waiting at most `milliseconds` as the program's clock (AppClock) counts
  // them; false on time-out. The calling thread may take it again; each take needs an Unlock.
  // Throws pelorin::Exception when another process cut the mutex's file short (it is no longer
  // shared).
  [[nodiscard]] bool Lock(uint32_t milliseconds);
  void Unlock();

 private:
  using Shared = detail::NamedMutexShared;
  NamedMutex(std::unique_ptr<SharedMapping> mapping, std::unique_ptr<SharedMappingView> view);
  Shared& State() const;

  std::unique_ptr<SharedMapping> mapping_;
  std::unique_ptr<SharedMappingView> view_;
};

// Holds a NamedMutex taken within a bounded wait for the life of the object.
class NamedMutexLock {
 public:
  NamedMutexLock(NamedMutex& mutex, uint32_t milliseconds)
      : mutex_(mutex), locked_(mutex.Lock(milliseconds)) {}
  ~NamedMutexLock() {
    if (locked_) mutex_.Unlock();
  }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

  // False when the wait timed out (nothing is held then).
  [[nodiscard]] bool Locked() const { return locked_; }
  // Lets go of the mutex before the end of the object's life.
  void Unlock() {
    if (locked_) mutex_.Unlock();
    locked_ = false;
  }

 private:
  NamedMutex& mutex_;
  bool locked_;
};

}  // namespace pelorin
