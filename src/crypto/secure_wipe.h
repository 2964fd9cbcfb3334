#pragma once

#include <cstddef>
#include <cstdint>

namespace pelorin {

// Overwrites memory in a way the compiler may not drop, even when the memory is about to be
// released or never read again. Used for keys, chaining values and decrypted text.
void SecureZero(void* data, size_t size) noexcept;
void SecureFill(void* data, size_t size, uint8_t value) noexcept;

template <typename T>
void SecureZeroObject(T& object) noexcept {
  SecureZero(&object, sizeof(object));
}

}  // namespace pelorin
