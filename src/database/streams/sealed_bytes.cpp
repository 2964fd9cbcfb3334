#include "database/streams/sealed_bytes.h"

#include <memory>
#include <mutex>

#include "crypto/rijndael.h"
#include "crypto/secure_wipe.h"
#include "platform/random.h"

namespace pelorin {

namespace {

// The process's key for sealed bytes; the cipher's counter is set for each use.
class TSealingKey {
 public:
  TSealingKey() {
    uint8_t key[16];
    RandomBytes(key, sizeof key);
    cipher_.Init(key, 128, nullptr);
    SecureZero(key, sizeof key);
  }

  // CTR is its own inverse: the same call seals and opens.
  void Crypt(const std::array<uint8_t, 16>& counter, const uint8_t* in, uint8_t* out, size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    cipher_.SetIV(counter.data());
    cipher_.EncryptCTR(in, out, size);
  }

 private:
  std::mutex mutex_;
  TDCP_rijndael cipher_;
};

TSealingKey& SealingKey() {
  static TSealingKey key;
  return key;
}

}  // namespace

TSealedBytes::TSealedBytes(SecureBuffer clear) : bytes_(std::move(clear)) {
  if (bytes_.empty()) return;
  RandomBytes(counter_.data(), counter_.size());
  SealingKey().Crypt(counter_, bytes_.data(), bytes_.data(), bytes_.size());
}

SecureBuffer TSealedBytes::Open() const {
  SecureBuffer clear(bytes_.size());
  if (!bytes_.empty()) SealingKey().Crypt(counter_, bytes_.data(), clear.data(), bytes_.size());
  return clear;
}

}  // namespace pelorin
