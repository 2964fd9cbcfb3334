#include "platform/shared_objects/named_mutex.h"

#include <errno.h>
#include <pthread.h>

#include <atomic>

#include "crypto/exception.h"
#include "platform/shared_objects/shared_object_ready.h"
#include "platform/system/system_error.h"
#include "platform/text_time/clock.h"

namespace pelorin {

// The layout of the shared object. `ready` is written last by the maker: an object whose `ready`
// is not the magic value is not (yet) a mutex.
struct detail::NamedMutexShared {
  std::atomic<uint32_t> ready;
  pthread_mutex_t mutex;
};

namespace {

constexpr uint32_t kReadyMagic = 0x4d555458;  // "MUTX"

void Initialise(detail::NamedMutexShared& shared) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&shared.mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  shared.ready.store(kReadyMagic, std::memory_order_release);
}

// Whether the maker has set the mutex up (it may still be at it: waits a little).
bool IsReady(const SharedMappingView& view) {
  const auto* shared = reinterpret_cast<const detail::NamedMutexShared*>(view.Data());
  return AwaitReadyMark(shared->ready, kReadyMagic);
}

}  // namespace

NamedMutex::NamedMutex(std::unique_ptr<SharedMapping> mapping,
                       std::unique_ptr<SharedMappingView> view)
    : mapping_(std::move(mapping)), view_(std::move(view)) {}

NamedMutex::~NamedMutex() = default;

NamedMutex::Shared& NamedMutex::State() const { return *reinterpret_cast<Shared*>(view_->Data()); }

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name) {
  std::unique_ptr<SharedMapping> mapping = SharedMapping::Create(name, sizeof(Shared));
  std::unique_ptr<SharedMappingView> view = mapping->Map();
  if (view == nullptr) {
    const int error = errno;
    if (mapping->Created()) SharedMapping::Remove(name);
    throw SystemError("Cannot create the mutex '" + std::string(name) + "'.", error);
  }
  if (mapping->Created()) {
    Initialise(*reinterpret_cast<Shared*>(view->Data()));
  } else if (!IsReady(*view)) {
    throw SystemError("Cannot open the mutex '" + std::string(name) + "'.", EACCES);
  }
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(mapping), std::move(view)));
}

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name) {
  std::unique_ptr<SharedMapping> mapping = SharedMapping::Open(name, sizeof(Shared));
  if (mapping == nullptr) return nullptr;
  std::unique_ptr<SharedMappingView> view = mapping->Map();
  if (view == nullptr) return nullptr;
  if (!IsReady(*view)) {
    errno = EACCES;
    return nullptr;
  }
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(mapping), std::move(view)));
}

void NamedMutex::Remove(std::string_view name) { SharedMapping::Remove(name); }

bool NamedMutex::Lock(uint32_t milliseconds) {
  // Tries, then polls once a millisecond by the program's clock, so that a test's manual clock
  // runs a time-out out at once.
  Clock& clock = AppClock();
  const uint32_t start = clock.TickCount();
  for (;;) {
    const int result = pthread_mutex_trylock(&State().mutex);
    // A file another process cut short leaves a mutex of this process's own: taking it would
    // keep nobody else out.
    if (view_->Cut()) {
      if (result == 0 || result == EOWNERDEAD) pthread_mutex_unlock(&State().mutex);
      throw Exception("The named mutex was cut short by another program.");
    }
    if (result == 0) return true;
    if (result == EOWNERDEAD) {
      // The holder died: the mutex is ours, and usable again for everyone.
      pthread_mutex_consistent(&State().mutex);
      return true;
    }
    if (result != EBUSY) throw SystemError("Cannot take a named mutex.", result);
    if (TickElapsed(clock.TickCount(), start, milliseconds)) return false;
    clock.Sleep(1);
  }
}

void NamedMutex::Unlock() { pthread_mutex_unlock(&State().mutex); }

}  // namespace pelorin
