#include "platform/memory/stack_wipe.h"

#include <alloca.h>

#include "crypto/secure_wipe.h"

namespace pelorin {

// Not inlined, so that the area lies below the caller's frame, not inside it.
[[gnu::noinline]] void ClearStack(size_t bytes) {
  void* area = alloca(bytes);
  SecureZero(area, bytes);
  // The area stays in use until here, so the wipe cannot be dropped or moved.
  __asm__ __volatile__("" : : "r"(area) : "memory");
}

}  // namespace pelorin
