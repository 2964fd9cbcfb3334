#pragma once

#include <cstddef>
#include <utility>

namespace pelorin {

// How much of the stack below the caller ClearStack overwrites by default: more than the
// deepest calls of loading and saving a database (inflating, decrypting, parsing) reach.
inline constexpr size_t kStackWipeBytes = 128 * 1024;

// Overwrites `bytes` of the stack below the caller's frame with zeros. Functions that handled
// secrets leave them in their dead frames (locals, saved registers, spilled vector registers);
// the next deep call would write over some, a core dump or a same-user reader would see the
// rest. Call it after such work returns (after opening a database, at the end of a worker
// thread, whose stack the system keeps for the next thread).
void ClearStack(size_t bytes = kStackWipeBytes);

// Clears a stretch of the stack when the scope ends, normally or by an exception: the frames
// of everything called inside the scope are dead by then.
class ScopedStackClear {
 public:
  ScopedStackClear() = default;
  ~ScopedStackClear() { ClearStack(); }
  ScopedStackClear(const ScopedStackClear&) = delete;
  ScopedStackClear& operator=(const ScopedStackClear&) = delete;
};

// A thread's body that clears a stretch of its stack when it ends: the system keeps the stack
// of a finished thread for the next one.
template <typename Fn>
auto StackClearing(Fn fn) {
  return [fn = std::move(fn)]() mutable {
    fn();
    ClearStack();
  };
}

}  // namespace pelorin
