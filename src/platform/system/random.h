#pragma once

#include <cstddef>
#include <cstdint>

namespace pelorin {

// Bytes from the kernel's generator (getrandom). Throws SystemError when it fails.
void RandomBytes(void* data, size_t size);
uint32_t RandomUint32();
// Uniform in [0, bound) without modulo bias; bound 0 gives 0.
uint32_t RandomBelow(uint32_t bound);

}  // namespace pelorin
