/*
 * An event shared between processes: a flag with a process-shared mutex and condition variable,
 * all inside a POSIX shared memory object that each NamedEvent maps. Create makes the object and
 * fills it in, or turns to Open when the name is already taken; Open accepts an object only if
 * Trusted passes it and its ready word is published. Set, Reset, IsSet and Wait work on the mapped
 * state under its mutex. Destroying a NamedEvent only unmaps the memory, so the event and its
 * state outlive their users until Remove unlinks the name.
 */
#include "platform/named_event.h"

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
#include "platform/checked_io.h"
#include "platform/system_error.h"

namespace pelorin {

// The layout of the shared object. `ready` is written last by the maker: an object whose
// `ready` is not the magic value is not (yet) an event.
struct detail::NamedEventShared {
  // Atomic because Open reads it before it may touch the mutex: its acquire load pairs with the
  // release store in Initialise, so whoever sees the magic value sees finished fields too.
  std::atomic<uint32_t> ready;
  // Fixed by the maker before publication; an opener has no say in the kind of event.
  uint32_t manual_reset;
  uint32_t set;
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

namespace {

constexpr uint32_t kReadyMagic = 0x45564e54;  // "EVNT"
constexpr mode_t kOwnerOnly = 0600;

// Takes the mutex; a holder that died leaves it usable again (the state is a plain flag, always
// consistent).
class Lock {
 public:
  explicit Lock(pthread_mutex_t& mutex) : mutex_(mutex) {
    const int result = pthread_mutex_lock(&mutex_);
    if (result == EOWNERDEAD) {
      // The lock is held at this point. Unlocking without this call would make the mutex unusable
      // for every process.
      pthread_mutex_consistent(&mutex_);
    } else if (result != 0) {
      // The destructor does not run after this throw, so a mutex that was not taken is not
      // unlocked.
      throw SystemError("Cannot lock a named event.", result);
    }
  }
  ~Lock() { pthread_mutex_unlock(&mutex_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  pthread_mutex_t& mutex_;
};

void* Map(int fd) {
  void* memory =
      ::mmap(nullptr, sizeof(detail::NamedEventShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after the descriptor is closed, so NamedEvent keeps no descriptor.
  return memory == MAP_FAILED ? nullptr : memory;
}

// Whether the open object may be used as this user's event.
bool Trusted(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  // Mode 0600 passes, 0640 does not. The size test also turns away an object whose maker has not
  // yet called ftruncate: touching a mapping past the object's end raises SIGBUS.
  return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
         static_cast<size_t>(info.st_size) >= sizeof(detail::NamedEventShared);
}

void Initialise(detail::NamedEventShared& shared, EventReset reset, bool initially_set) {
  pthread_mutexattr_t mutex_attributes;
  pthread_mutexattr_init(&mutex_attributes);
  pthread_mutexattr_setpshared(&mutex_attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&mutex_attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&shared.mutex, &mutex_attributes);
  pthread_mutexattr_destroy(&mutex_attributes);
  pthread_condattr_t condition_attributes;
  pthread_condattr_init(&condition_attributes);
  pthread_condattr_setpshared(&condition_attributes, PTHREAD_PROCESS_SHARED);
  // Must be the clock Wait takes its deadline from; the default is the realtime clock, whose
  // values are unrelated and can jump.
  pthread_condattr_setclock(&condition_attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&shared.condition, &condition_attributes);
  pthread_condattr_destroy(&condition_attributes);
  shared.manual_reset = reset == EventReset::kManual ? 1 : 0;
  shared.set = initially_set ? 1 : 0;
  shared.ready.store(kReadyMagic, std::memory_order_release);
}

}  // namespace

std::string UserObjectName(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) {
    throw Exception("Invalid name of a shared object: '" + std::string(name) + "'.");
  }
  // User 1000 and name "main" give "/pelorin-1000-main"; with the namespace "t1" it is
  // "/pelorin-1000-t1-main". A namespace that contains "/" is ignored, whereas such a name throws.
  std::string full = "/pelorin-" + std::to_string(::geteuid()) + "-";
  // Tests (and end-to-end runs) keep their objects apart from each other's and from a running
  // program's with a namespace of their own.
  const char* space = ::getenv("PELORIN_OBJECT_NAMESPACE");
  if (space != nullptr && space[0] != '\0' &&
      std::string_view(space).find('/') == std::string_view::npos) {
    full += std::string(space) + "-";
  }
  full += std::string(name);
  if (full.size() > NAME_MAX) {
    throw Exception("The name of a shared object is too long: '" + std::string(name) + "'.");
  }
  return full;
}

NamedEvent::~NamedEvent() { ::munmap(shared_, sizeof(Shared)); }

// When the event exists already, reset and initially_set have no effect: it keeps its kind and
// state. O_EXCL lets only one process become the maker.
std::unique_ptr<NamedEvent> NamedEvent::Create(std::string_view name, EventReset reset,
                                               bool initially_set) {
  const std::string path = UserObjectName(name);
  UniqueFd fd(::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly));
  if (!fd.IsOpen()) {
    const int error = errno;
    if (error == EEXIST) {
      // A null result, for example while the maker is still filling the object in, falls through
      // to the throw with EEXIST.
      if (std::unique_ptr<NamedEvent> existing = Open(name)) return existing;
    }
    throw SystemError("Cannot create the event '" + std::string(name) + "'.", error);
  }
  // The mode may not depend on the umask.
  if (::fchmod(fd.Get(), kOwnerOnly) != 0 ||
      ::ftruncate(fd.Get(), static_cast<off_t>(sizeof(Shared))) != 0) {
    // Saved before shm_unlink can change it. The unlink keeps a half-made object from blocking the
    // name.
    const int error = errno;
    ::shm_unlink(path.c_str());
    throw SystemError("Cannot create the event '" + std::string(name) + "'.", error);
  }
  void* memory = Map(fd.Get());
  if (memory == nullptr) {
    const int error = errno;
    ::shm_unlink(path.c_str());
    throw SystemError("Cannot create the event '" + std::string(name) + "'.", error);
  }
  auto* shared = static_cast<Shared*>(memory);
  Initialise(*shared, reset, initially_set);
  return std::unique_ptr<NamedEvent>(new NamedEvent(shared));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name) {
  const std::string path = UserObjectName(name);
  UniqueFd fd(::shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0));
  if (!fd.IsOpen() || !Trusted(fd.Get())) return nullptr;
  void* memory = Map(fd.Get());
  if (memory == nullptr) return nullptr;
  auto* shared = static_cast<Shared*>(memory);
  if (shared->ready.load(std::memory_order_acquire) != kReadyMagic) {
    ::munmap(memory, sizeof(Shared));
    return nullptr;
  }
  return std::unique_ptr<NamedEvent>(new NamedEvent(shared));
}

void NamedEvent::Remove(std::string_view name) { ::shm_unlink(UserObjectName(name).c_str()); }

void NamedEvent::Set() {
  Lock lock(shared_->mutex);
  shared_->set = 1;
  // Wakes every waiter even for an auto-reset event: the first to get the mutex clears the flag,
  // the others find 0 and wait on.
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

bool NamedEvent::Wait(uint32_t milliseconds) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  // For 2500 ms at a tv_nsec of 700000000, the sum is 1200000000, so one second is carried and
  // 200000000 stays. Both parts are below a second, so one carry is enough. The largest argument
  // means about 49.7 days, not forever.
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  Lock lock(shared_->mutex);
  // The loop absorbs spurious wakeups, and the absolute deadline keeps repeated waits from adding
  // up.
  while (shared_->set == 0) {
    const int result = pthread_cond_timedwait(&shared_->condition, &shared_->mutex, &deadline);
    if (result == EOWNERDEAD) {
      pthread_mutex_consistent(&shared_->mutex);
    } else if (result == ETIMEDOUT) {
      break;
    } else if (result != 0) {
      throw SystemError("Cannot wait for a named event.", result);
    }
  }
  // Read again even after a timeout, as a Set may have come in before the mutex was regained.
  // Clearing under the same lock lets only one waiter consume an auto-reset event.
  const bool set = shared_->set != 0;
  if (set && shared_->manual_reset == 0) shared_->set = 0;
  return set;
}

}  // namespace pelorin
