#pragma once

// Helpers shared by the hash implementations: byte-order loads and stores, the message length,
// the block buffering of Update and the self-test check. Not part of the public interface.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "crypto/dcp_hash.h"
#include "crypto/secure_wipe.h"

// The round functions are templates expanded once per round; without this the compiler stops
// inlining them part-way through a block and the state no longer stays in registers.
#define PELORIN_HASH_INLINE inline __attribute__((always_inline))

namespace pelorin::hash_internal {

inline uint32_t LoadBe32(const uint8_t* p) noexcept {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

inline uint64_t LoadBe64(const uint8_t* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

inline uint32_t LoadLe32(const uint8_t* p) noexcept {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void StoreBe32(uint8_t* p, uint32_t v) noexcept {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof(v));
}

inline void StoreBe64(uint8_t* p, uint64_t v) noexcept {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof(v));
}

inline void StoreLe32(uint8_t* p, uint32_t v) noexcept {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof(v));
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

// Compresses `blocks` consecutive blocks of input into the chaining state.
template <typename Word>
using CompressFn = void (*)(Word* state, const uint8_t* data, size_t blocks);

// Feeds `size` bytes through a block buffer of `BlockSize` bytes. Whole blocks of the input are
// compressed straight from the caller's memory in one call; only a partial block is copied into
// the buffer. After a buffered block has been compressed the buffer is wiped, so the object
// keeps only the bytes of the pending partial block. Invariant: buffer[index..BlockSize) is zero.
template <size_t BlockSize, typename Word>
void BufferedUpdate(uint8_t* buffer, uint32_t& index, Word* state, CompressFn<Word> compress,
                    const uint8_t* data, size_t size) {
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
