#pragma once

// Helpers shared by the hash implementations: the byte-order loads and stores of byte_order.h,
// the class record's factory, the message length, the block buffering of Update and the
// self-test check. Not part of the public interface.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "crypto/byte_order.h"
#include "crypto/dcp_hash.h"
#include "crypto/secure_wipe.h"

// The round functions are templates expanded once per round; without this the compiler stops
// inlining them part-way through a block and the state no longer stays in registers.
#define PELORIN_HASH_INLINE inline __attribute__((always_inline))

namespace pelorin::hash_internal {

using namespace byte_order;

// The factory of a hash class record.
template <typename Hash>
std::unique_ptr<TDCP_hash> CreateHash() {
  return std::make_unique<Hash>();
}

// Adds the bit length of `size` bytes to a 64-bit message length held as two 32-bit words.
// The length is counted modulo 2^64 bits, as the padding encodes it.
inline void AddBitLength(uint32_t& high, uint32_t& low, size_t size) noexcept {
  uint64_t length = (static_cast<uint64_t>(high) << 32) | low;
  length += static_cast<uint64_t>(size) << 3;
  high = static_cast<uint32_t>(length >> 32);
  low = static_cast<uint32_t>(length);
}

// The same for a 128-bit message length held as two 64-bit words.
inline void AddBitLength(uint64_t& high, uint64_t& low, size_t size) noexcept {
  const uint64_t bits = static_cast<uint64_t>(size) << 3;
  low += bits;
  high += (static_cast<uint64_t>(size) >> 61) + (low < bits ? 1 : 0);
}

// Feeds `size` bytes through a block buffer of `BlockSize` bytes. Whole blocks of the input are
// compressed straight from the caller's memory in one call; only a partial block is copied into
// the buffer. After a buffered block has been compressed the buffer is wiped, so the object
// keeps only the bytes of the pending partial block. Invariant: buffer[index..BlockSize) is zero.
template <size_t BlockSize, typename Word>
void BufferedUpdate(uint8_t* buffer, uint32_t& index, Word* state,
                    void (*compress)(Word*, const uint8_t*, size_t), const uint8_t* data,
                    size_t size) {
  if (index != 0) {
    const size_t take = std::min(size, BlockSize - index);
    std::memcpy(buffer + index, data, take);
    index += static_cast<uint32_t>(take);
    data += take;
    size -= take;
    if (index < BlockSize) return;
    compress(state, buffer, 1);
    SecureZero(buffer, BlockSize);
    index = 0;
  }
  if (size >= BlockSize) {
    const size_t blocks = size / BlockSize;
    compress(state, data, blocks);
    data += blocks * BlockSize;
    size -= blocks * BlockSize;
  }
  if (size != 0) {
    std::memcpy(buffer, data, size);
    index = static_cast<uint32_t>(size);
  }
}

// One message and its published digest, for the class self-tests.
struct KnownAnswer {
  std::string_view message;
  std::string_view digestHex;  // lower-case hex
};

// Hashes each message through Init, UpdateString and Final and compares with its digest.
inline bool CheckKnownAnswers(TDCP_hash& hash, std::span<const KnownAnswer> answers) {
  static constexpr char kHex[] = "0123456789abcdef";
  uint8_t digest[64];
  const size_t length = static_cast<size_t>(hash.GetHashSize()) / 8;
  bool ok = true;
  for (const KnownAnswer& answer : answers) {
    hash.Init();
    hash.UpdateString(answer.message);
    hash.Final(digest);
    if (answer.digestHex.size() != 2 * length) {
      ok = false;
      continue;
    }
    for (size_t i = 0; i < length; ++i) {
      if (answer.digestHex[2 * i] != kHex[digest[i] >> 4] ||
          answer.digestHex[2 * i + 1] != kHex[digest[i] & 15]) {
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace pelorin::hash_internal
