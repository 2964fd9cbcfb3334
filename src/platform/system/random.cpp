/*
 * Fills buffers from getrandom and builds whole and bounded numbers on top of that.
 */
#include "platform/system/random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/system/system_error.h"

namespace pelorin {

void RandomBytes(void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    // Fewer bytes than asked may arrive, so the loop moves on by what it got.
    const ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowLastSystemError("Cannot get random bytes");
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
}

uint32_t RandomUint32() {
  uint32_t value;
  RandomBytes(&value, sizeof(value));
  return value;
}

uint32_t RandomBelow(uint32_t bound) {
  if (bound == 0) return 0;
  // Reject the values of the last incomplete run of `bound`.
  const uint32_t limit = static_cast<uint32_t>(0x100000000ULL - 0x100000000ULL % bound);
  for (;;) {
    const uint32_t value = RandomUint32();
    // For bound 10 the limit is 4294967290, and the six values from there up are drawn again. A
    // bound that divides 2^32 wraps the limit to 0: no value is rejected.
    if (limit == 0 || value < limit) return value % bound;
  }
}

}  // namespace pelorin
