#include "database/streams/sealed_bytes.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "crypto/rijndael.h"
#include "crypto/secure_wipe.h"
#include "platform/system/random.h"

namespace pelorin {

namespace {

constexpr size_t kBlock = 16;

// The process's key for sealed bytes; the cipher's counter is set for each use.
class TSealingKey {
 public:
  TSealingKey() {
    uint8_t key[16];
    RandomBytes(key, sizeof key);
    cipher_.Init(key, 128, nullptr);
    SecureZero(key, sizeof key);
    RandomBytes(&prefix_, sizeof prefix_);
  }

  // The upper half of a new object's counter block: never the same twice in this process.
  uint64_t NextObject() { return prefix_ + serial_.fetch_add(1, std::memory_order_relaxed); }

  // CTR is its own inverse: the same call seals and opens. `block` is the index of the cipher
  // block `in` starts at; `skip` bytes of that block's key stream are passed over first.
  void Crypt(const std::array<uint8_t, 16>& counter, uint64_t block, size_t skip, const uint8_t* in,
             uint8_t* out, size_t size) {
    std::array<uint8_t, 16> start = counter;
    for (size_t i = 0; i < 8; ++i) start[15 - i] = static_cast<uint8_t>(block >> (8 * i));
    const std::lock_guard<std::mutex> lock(mutex_);
    cipher_.SetIV(start.data());
    if (skip != 0) {
      // The rest of a block begun before `in`: its key stream from a zero block.
      uint8_t stream[kBlock] = {};
      cipher_.EncryptCTR(stream, stream, kBlock);
      const size_t n = std::min(size, kBlock - skip);
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] ^ stream[skip + i]);
      SecureZero(stream, sizeof stream);
      in += n;
      out += n;
      size -= n;
    }
    if (size != 0) cipher_.EncryptCTR(in, out, size);
  }

 private:
  std::mutex mutex_;
  TDCP_rijndael cipher_;
  uint64_t prefix_ = 0;
  std::atomic<uint64_t> serial_{0};
};

TSealingKey& SealingKey() {
  static TSealingKey key;
  return key;
}

}  // namespace

TSealedBytes::TSealedBytes(SecureBuffer clear) : bytes_(std::move(clear)) {
  if (bytes_.empty()) return;
  TSealingKey& key = SealingKey();
  const uint64_t object = key.NextObject();
  for (size_t i = 0; i < 8; ++i) counter_[7 - i] = static_cast<uint8_t>(object >> (8 * i));
  key.Crypt(counter_, 0, 0, bytes_.data(), bytes_.data(), bytes_.size());
}

void TSealedBytes::ReadAt(size_t offset, void* out, size_t count) const {
  if (offset > bytes_.size() || count > bytes_.size() - offset) {
    throw std::out_of_range("Read beyond the end of sealed bytes");
  }
  if (count == 0) return;
  SealingKey().Crypt(counter_, offset / kBlock, offset % kBlock, bytes_.data() + offset,
                     static_cast<uint8_t*>(out), count);
}

SecureBuffer TSealedBytes::Open() const {
  SecureBuffer clear(bytes_.size());
  ReadAt(0, clear.data(), clear.size());
  return clear;
}

}  // namespace pelorin
