#include "platform/shared_objects/guarded_mapping.h"

#include <errno.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace pelorin {

namespace {

enum RangeState : int { kFree, kClaimed, kLive };

// One guarded mapping as the fault handler sees it.
struct GuardedRange {
  std::atomic<int> state{kFree};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

// A signal handler reaches nothing but what the whole process shares: the guarded ranges are one
// table of fixed size, read and written without locks, and the handler that was in place before
// ours is kept beside it (written once, before ours is installed).
constexpr int kGuardedRanges = 256;
constinit GuardedRange g_ranges[kGuardedRanges];
struct sigaction g_previous_handler;

// A fault that is not ours goes where it went before; with no handler of its own it takes its
// default course: the access faults again on return and the signal ends the program.
void PassOn(int signal, siginfo_t* info, void* context) {
  if ((g_previous_handler.sa_flags & SA_SIGINFO) != 0) {
    if (g_previous_handler.sa_sigaction != nullptr) {
      g_previous_handler.sa_sigaction(signal, info, context);
      return;
    }
  } else if (g_previous_handler.sa_handler != SIG_DFL && g_previous_handler.sa_handler != SIG_IGN) {
    g_previous_handler.sa_handler(signal);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardedRange& range : g_ranges) {
    if (range.state.load(std::memory_order_acquire) != kLive) continue;
    const uintptr_t begin = range.begin.load(std::memory_order_relaxed);
    const uintptr_t end = range.end.load(std::memory_order_relaxed);
    if (address < begin || address >= end) continue;
    // The same pages, now private and zero-filled: the faulting access is made again there. mmap
    // is a plain system call that takes no lock of the process, so it may run in the handler.
    void* zeros = ::mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    range.cut.store(true, std::memory_order_release);
    errno = saved_errno;
    return;
  }
  errno = saved_errno;
  PassOn(signal, info, context);
}

void InstallFaultHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::sigaction(SIGBUS, nullptr, &g_previous_handler);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
  });
}

// The entry for [begin, end); -1 when the table is full (the mapping is then not guarded).
int ClaimRange(uintptr_t begin, uintptr_t end) {
  for (int slot = 0; slot < kGuardedRanges; ++slot) {
    GuardedRange& range = g_ranges[slot];
    int expected = kFree;
    if (!range.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) {
      continue;
    }
    range.begin.store(begin, std::memory_order_relaxed);
    range.end.store(end, std::memory_order_relaxed);
    range.cut.store(false, std::memory_order_relaxed);
    range.state.store(kLive, std::memory_order_release);
    return slot;
  }
  return -1;
}

}  // namespace

std::unique_ptr<GuardedMapping> GuardedMapping::Map(int fd, size_t size) {
  InstallFaultHandler();
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return nullptr;
  // The handler replaces whole pages: the range ends where the mapping's last page does.
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t end = begin + (size + page - 1) / page * page;
  return std::unique_ptr<GuardedMapping>(
      new GuardedMapping(static_cast<uint8_t*>(memory), size, ClaimRange(begin, end)));
}

GuardedMapping::~GuardedMapping() {
  if (slot_ >= 0) g_ranges[slot_].state.store(kFree, std::memory_order_release);
  ::munmap(data_, size_);
}

bool GuardedMapping::Cut() const {
  return slot_ >= 0 && g_ranges[slot_].cut.load(std::memory_order_acquire);
}

}  // namespace pelorin
