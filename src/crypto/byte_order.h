#pragma once

// Loads and stores of 32- and 64-bit words in a fixed byte order, for the hashes and ciphers
// whose standards define their blocks as big- or little-endian words. Not part of the public
// interface.

#include <bit>
#include <cstdint>
#include <cstring>

namespace pelorin::byte_order {

template <typename Word>
inline Word ByteSwap(Word v) noexcept {
  static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
  if constexpr (sizeof(Word) == 4) {
    return __builtin_bswap32(v);
  } else {
    return __builtin_bswap64(v);
  }
}

// Reads a word stored in the byte order Order.
template <std::endian Order, typename Word>
inline Word LoadWord(const uint8_t* p) noexcept {
  Word v;
  std::memcpy(&v, p, sizeof(v));
  if constexpr (std::endian::native != Order) v = ByteSwap(v);
  return v;
}

// Writes a word in the byte order Order.
template <std::endian Order, typename Word>
inline void StoreWord(uint8_t* p, Word v) noexcept {
  if constexpr (std::endian::native != Order) v = ByteSwap(v);
  std::memcpy(p, &v, sizeof(v));
}

inline uint32_t LoadBe32(const uint8_t* p) noexcept {
  return LoadWord<std::endian::big, uint32_t>(p);
}
inline uint64_t LoadBe64(const uint8_t* p) noexcept {
  return LoadWord<std::endian::big, uint64_t>(p);
}
inline uint32_t LoadLe32(const uint8_t* p) noexcept {
  return LoadWord<std::endian::little, uint32_t>(p);
}
inline void StoreBe32(uint8_t* p, uint32_t v) noexcept { StoreWord<std::endian::big>(p, v); }
inline void StoreBe64(uint8_t* p, uint64_t v) noexcept { StoreWord<std::endian::big>(p, v); }

}  // namespace pelorin::byte_order
