#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/memory/secure_buffer.h"

namespace pelorin {

// Bytes that stay in memory for a while (attachment contents of up to 64 KiB, new or read in a
// batch) are kept encrypted under a key of this process alone: AES-128 in CTR mode, keyed from
// the kernel's random generator at the first use. Each object has a counter block of its own:
// a random prefix of the process plus a serial number in the upper half (so no two objects
// share a key stream and equal contents look different), the block index in the lower half.
// They are in clear only where a reader asks for them (ReadAt, Open), for as long as it uses
// them.
//
// The key exists only in this process and is never stored. Safe to use from several threads.
class TSealedBytes {
 public:
  TSealedBytes() = default;
  // Takes the clear bytes over and encrypts them in place.
  explicit TSealedBytes(SecureBuffer clear);

  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // Decrypts `count` bytes from `offset` on into `out` (the range must lie within the bytes).
  void ReadAt(size_t offset, void* out, size_t count) const;
  // The clear bytes, in a buffer of their own.
  SecureBuffer Open() const;
  // The bytes as kept (encrypted): for checks that no clear text is held.
  const SecureBuffer& Sealed() const { return bytes_; }

 private:
  SecureBuffer bytes_;
  std::array<uint8_t, 16> counter_{};
};

}  // namespace pelorin
