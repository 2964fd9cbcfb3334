#include "editors/password_generator_random.h"

#include <cstring>

#include "crypto/secure_wipe.h"
#include "platform/system/random.h"

namespace pelorin {

TSecureRandomRange::~TSecureRandomRange() { SecureZero(pool_, sizeof(pool_)); }

uint32_t TSecureRandomRange::Next32() {
  if (kPoolSize - used_ < sizeof(uint32_t)) {
    RandomBytes(pool_, kPoolSize);
    used_ = 0;
  }
  uint32_t value;
  std::memcpy(&value, pool_ + used_, sizeof(value));
  // A value handed out is not kept.
  SecureZero(pool_ + used_, sizeof(value));
  used_ += sizeof(value);
  return value;
}

int32_t TSecureRandomRange::Range(int32_t min, int32_t max) {
  const uint32_t difference = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
  if (static_cast<int32_t>(difference) < 0) {
    return INT32_MIN;
  }
  // 1 .. 2^31 values. The values of the last incomplete run of `count` in the 32-bit space
  // would make the low results more likely than the others; they are drawn again.
  const uint64_t count = uint64_t{difference} + 1;
  const uint64_t limit = (uint64_t{1} << 32) - (uint64_t{1} << 32) % count;
  uint64_t value;
  do {
    value = Next32();
  } while (value >= limit);
  return static_cast<int32_t>(static_cast<uint32_t>(min) + static_cast<uint32_t>(value % count));
}

}  // namespace pelorin
