// A stretch of the stack below the caller is overwritten: the dead frame of a function that
// held a secret reads zero afterwards.
#include "platform/memory/stack_wipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace pelorin {
namespace {

constexpr char kSecret[] = "a secret left in a dead stack frame";

// Leaves the secret in its frame and tells where.
[[gnu::noinline]] void LeaveSecretOnStack(uintptr_t& at) {
  volatile char secret[sizeof(kSecret)];
  for (size_t i = 0; i < sizeof(kSecret); ++i) secret[i] = kSecret[i];
  at = reinterpret_cast<uintptr_t>(&secret[0]);
}

// The secret's frame lies well below the caller's, so that the small frames of the readers
// below, called from the same place, do not reach it.
[[gnu::noinline]] void LeaveSecretDeepOnStack(uintptr_t& at) {
  volatile char pad[16 * 1024];
  pad[0] = 1;
  LeaveSecretOnStack(at);
  pad[sizeof(pad) - 1] = pad[0];
}

// Reads the dead frame as it is; the address sanitizer would refuse the read of stack memory
// that no live frame owns.
[[gnu::noinline]] __attribute__((no_sanitize("address"))) bool SecretStillAt(uintptr_t at) {
  const volatile char* p = reinterpret_cast<const volatile char*>(at);
  for (size_t i = 0; i < sizeof(kSecret); ++i) {
    if (p[i] != kSecret[i]) return false;
  }
  return true;
}

[[gnu::noinline]] __attribute__((no_sanitize("address"))) bool ZeroAt(uintptr_t at) {
  const volatile char* p = reinterpret_cast<const volatile char*>(at);
  for (size_t i = 0; i < sizeof(kSecret); ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(StackWipeTest, TheDeadFrameOfASecretReadsZero) {
  uintptr_t at = 0;
  LeaveSecretDeepOnStack(at);
  ASSERT_TRUE(SecretStillAt(at)) << "without the wipe the secret stays";
  LeaveSecretDeepOnStack(at);
  ClearStack();
  EXPECT_TRUE(ZeroAt(at));
}

// Work that handles a secret inside a clearing scope, ended normally or by an exception.
[[gnu::noinline]] void SecretWorkInAScope(uintptr_t& at, bool fail) {
  const ScopedStackClear clear;
  LeaveSecretDeepOnStack(at);
  if (fail) throw std::runtime_error("failed");
}

TEST(StackWipeTest, AScopeClearsTheFramesOfWhatItCalledHoweverItEnds) {
  for (const bool fail : {false, true}) {
    uintptr_t at = 0;
    try {
      SecretWorkInAScope(at, fail);
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(ZeroAt(at)) << (fail ? "by an exception" : "normally");
  }
}

TEST(StackWipeTest, AThreadBodyClearsItsStackWhenItEnds) {
  // The system keeps the stack of a finished thread for the next one: the body clears it last.
  uintptr_t at = 0;
  bool zero = false;
  std::thread([&] {
    StackClearing([&] { LeaveSecretDeepOnStack(at); })();
    zero = ZeroAt(at);
  }).join();
  EXPECT_TRUE(zero);
}

}  // namespace
}  // namespace pelorin
