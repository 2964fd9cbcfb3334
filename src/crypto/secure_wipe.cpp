#include "crypto/secure_wipe.h"

#include <string.h>

#include <cstring>

namespace pelorin {

void SecureZero(void* data, size_t size) noexcept {
  if (data != nullptr && size != 0) {
    explicit_bzero(data, size);
  }
}

void SecureFill(void* data, size_t size, uint8_t value) noexcept {
  if (data == nullptr || size == 0) {
    return;
  }
  std::memset(data, value, size);
  // The empty asm takes the pointer and clobbers memory, so the stores above must happen.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace pelorin
