/*
 * Keeps an event's state in memory mapped by several processes, guarded by a mutex and a condition
 * that live in that same memory. Create and Open map the object and hand out a NamedEvent once the
 * ready mark is there; the maker sets the mark after building the rest. From then on Set, Reset,
 * IsSet and Wait work on the shared flag under the mutex, and Set wakes the waiters through the
 * condition.
 */
#include "platform/shared_objects/named_event.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "crypto/exception.h"
#include "platform/shared_objects/shared_mapping.h"
#include "platform/shared_objects/shared_object_ready.h"
#include "platform/system/system_error.h"

namespace pelorin {

// The layout of the shared object. `ready` is written last by the maker: an object whose
// `ready` is not the magic value is not (yet) an event.
struct detail::NamedEventShared {
  std::atomic<uint32_t> ready;
  uint32_t manual_reset;
  // Read and written only with `mutex` held, once `ready` is set.
  uint32_t set;
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

namespace {

constexpr uint32_t kReadyMagic = 0x45564e54;  // "EVNT"

// Takes the mutex; a holder that died leaves it usable again (the state is a plain flag, always
// consistent).
class Lock {
 public:
  explicit Lock(pthread_mutex_t& mutex) : mutex_(mutex) {
    const int result = pthread_mutex_lock(&mutex_);
    if (result == EOWNERDEAD) {
      pthread_mutex_consistent(&mutex_);
    } else if (result != 0) {
      throw SystemError("Cannot lock a named event.", result);
    }
  }
  ~Lock() { pthread_mutex_unlock(&mutex_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  pthread_mutex_t& mutex_;
};

// Run by the maker alone, before anyone else may use the object. Both primitives need the
// process-shared attribute, since the default covers threads of one process only.
void Initialise(detail::NamedEventShared& shared, EventReset reset, bool initially_set) {
  pthread_mutexattr_t mutex_attributes;
  pthread_mutexattr_init(&mutex_attributes);
  pthread_mutexattr_setpshared(&mutex_attributes, PTHREAD_PROCESS_SHARED);
  // Robust, so that a holder's death is reported as EOWNERDEAD to the next locker instead of
  // leaving it blocked for good.
  pthread_mutexattr_setrobust(&mutex_attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&shared.mutex, &mutex_attributes);
  pthread_mutexattr_destroy(&mutex_attributes);
  pthread_condattr_t condition_attributes;
  pthread_condattr_init(&condition_attributes);
  pthread_condattr_setpshared(&condition_attributes, PTHREAD_PROCESS_SHARED);
  // Must be the clock Wait takes its deadline from; a change of the wall clock then neither
  // stretches nor cuts a wait.
  pthread_condattr_setclock(&condition_attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&shared.condition, &condition_attributes);
  pthread_condattr_destroy(&condition_attributes);
  shared.manual_reset = reset == EventReset::kManual ? 1 : 0;
  shared.set = initially_set ? 1 : 0;
  // The release order keeps the writes above from moving past the mark.
  shared.ready.store(kReadyMagic, std::memory_order_release);
}

}  // namespace

// `view_` is declared before `shared_`, so it already owns the view when `shared_` takes its
// address from it.
NamedEvent::NamedEvent(std::unique_ptr<SharedMappingView> view)
    : view_(std::move(view)), shared_(reinterpret_cast<Shared*>(view_->Data())) {}

NamedEvent::~NamedEvent() = default;

std::unique_ptr<NamedEvent> NamedEvent::Create(std::string_view name, EventReset reset,
                                               bool initially_set) {
  std::unique_ptr<SharedMapping> mapping;
  try {
    mapping = SharedMapping::Create(name, sizeof(Shared));
  } catch (const SystemError& error) {
    throw SystemError("Cannot create the event '" + std::string(name) + "'.", error.ErrorNumber());
  }
  std::unique_ptr<SharedMappingView> view = mapping->Map();
  if (view == nullptr) {
    // Saved first, as Remove may change errno. The name is taken away only if this call made it;
    // another's event keeps its own.
    const int error = errno;
    if (mapping->Created()) SharedMapping::Remove(name);
    throw SystemError("Cannot create the event '" + std::string(name) + "'.", error);
  }
  auto* shared = reinterpret_cast<Shared*>(view->Data());
  if (mapping->Created()) {
    // An existing object is never initialised again: that would overwrite a mutex and a state
    // others may be using.
    Initialise(*shared, reset, initially_set);
  } else if (!AwaitReadyMark(shared->ready, kReadyMagic)) {
    throw SystemError("Cannot create the event '" + std::string(name) + "'.", EEXIST);
  }
  return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(view)));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name) {
  std::unique_ptr<SharedMapping> mapping = SharedMapping::Open(name, sizeof(Shared));
  if (mapping == nullptr) return nullptr;
  std::unique_ptr<SharedMappingView> view = mapping->Map();
  if (view == nullptr) return nullptr;
  if (!AwaitReadyMark(reinterpret_cast<Shared*>(view->Data())->ready, kReadyMagic)) {
    return nullptr;
  }
  return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(view)));
}

void NamedEvent::Remove(std::string_view name) { SharedMapping::Remove(name); }

void NamedEvent::Set() {
  Lock lock(shared_->mutex);
  shared_->set = 1;
  // Wakes every waiter; with auto-reset the first to retake the mutex clears the flag and the
  // others go on waiting.
  pthread_cond_broadcast(&shared_->condition);
}

void NamedEvent::Reset() {
  Lock lock(shared_->mutex);
  shared_->set = 0;
}

bool NamedEvent::IsSet() const {
  Lock lock(shared_->mutex);
  return shared_->set != 0;
}

// The deadline is absolute, so repeated wake-ups don't lengthen the wait. With 0 milliseconds an
// unset event gives false almost at once.
bool NamedEvent::Wait(uint32_t milliseconds) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  // Carries into the seconds, as tv_nsec must stay below one second: 1500 ms from 10 s + 700000000
  // ns gives 11 s + 1200000000 ns, hence 12 s + 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  Lock lock(shared_->mutex);
  while (shared_->set == 0) {
    const int result = pthread_cond_timedwait(&shared_->condition, &shared_->mutex, &deadline);
    // The wait retakes the mutex before it returns, so a holder's death can show up here as well
    // as in Lock.
    if (result == EOWNERDEAD) {
      pthread_mutex_consistent(&shared_->mutex);
    } else if (result == ETIMEDOUT) {
      break;
    } else if (result != 0) {
      throw SystemError("Cannot wait for a named event.", result);
    }
  }
  // Read again after a time-out too, so a Set that came in just before the mutex was retaken still
  // counts.
  const bool set = shared_->set != 0;
  // Cleared under the same lock that saw it set, so one Set releases at most one auto-reset wait.
  if (set && shared_->manual_reset == 0) shared_->set = 0;
  return set;
}

}  // namespace pelorin
