#pragma once

#include <cstddef>
#include <cstdint>

namespace pelorin {

// Where the password generator's draws come from: Range(min, max) gives a number spread
// uniformly over min..max, both included. When max is below min, or the range is wider than
// 31 bits (the 32-bit difference max - min is negative), it gives INT32_MIN.
class TPasswordRandom {
 public:
  virtual ~TPasswordRandom() = default;
  virtual int32_t Range(int32_t min, int32_t max) = 0;
};

// The kernel's generator (getrandom). Random bytes are fetched in blocks and kept in a buffer
// that is wiped once used and when the object goes; ranges are cut by rejection sampling, so
// every value of a range is exactly as likely as any other. Throws SystemError when the kernel
// gives no random bytes.
class TSecureRandomRange final : public TPasswordRandom {
 public:
  TSecureRandomRange() = default;
  ~TSecureRandomRange() override;
  TSecureRandomRange(const TSecureRandomRange&) = delete;
  TSecureRandomRange& operator=(const TSecureRandomRange&) = delete;

  int32_t Range(int32_t min, int32_t max) override;

 private:
  uint32_t Next32();

  static constexpr size_t kPoolSize = 256;
  uint8_t pool_[kPoolSize] = {};
  size_t used_ = kPoolSize;  // the pool starts empty
};

}  // namespace pelorin
