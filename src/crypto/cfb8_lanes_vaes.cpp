#include "crypto/cfb8_lanes_vaes.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "crypto/cfb8_lane_queue.h"

// As in rijndael_vaes.cpp: only these functions use AVX2 and the vector AES instructions.
#define PELORIN_CFB8_VAES __attribute__((target("avx2,vaes,aes,sse4.1,ssse3")))
#define PELORIN_CFB8_VAES_INLINE \
  __attribute__((target("avx2,vaes,aes,sse4.1,ssse3"), always_inline)) inline

namespace pelorin::cfb8_vaes {
namespace {

constexpr size_t kRounds = 10;
// Positions of a buffer decrypted together: four registers of two blocks.
constexpr size_t kGroup = 8;

// The round keys, each in both halves, as locals of the calling kernel (see cfb8_lanes_aesni).
struct RoundKeys {
  __m256i k[kRounds + 1];
};

PELORIN_CFB8_VAES_INLINE RoundKeys LoadKeys(const uint8_t* keys) {
  RoundKeys rk;
#pragma GCC unroll 11
  for (size_t r = 0; r <= kRounds; ++r) {
    rk.k[r] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * r)));
  }
  return rk;
}

// The keystream of eight consecutive positions, in the first eight bytes: lo holds the 16 bytes
// before the first position (IV or cipher text), hi the cipher text from there on. Register j
// holds the shift registers before positions j (low half) and j + 4 (high half): the low halves
// are windows of lo and hi, the high halves the same windows of both moved on by four bytes.
PELORIN_CFB8_VAES_INLINE __m128i Keystream(const __m256i* k, __m128i lo, __m128i hi) {
  const __m256i low =
      _mm256_inserti128_si256(_mm256_castsi128_si256(lo), _mm_alignr_epi8(hi, lo, 4), 1);
  const __m256i high =
      _mm256_inserti128_si256(_mm256_castsi128_si256(hi), _mm_srli_si128(hi, 4), 1);
  __m256i b[4] = {low, _mm256_alignr_epi8(high, low, 1), _mm256_alignr_epi8(high, low, 2),
                  _mm256_alignr_epi8(high, low, 3)};
#pragma GCC unroll 4
  for (size_t j = 0; j < 4; ++j) b[j] = _mm256_xor_si256(b[j], k[0]);
#pragma GCC unroll 9
  for (size_t r = 1; r < kRounds; ++r) {
#pragma GCC unroll 4
    for (size_t j = 0; j < 4; ++j) b[j] = _mm256_aesenc_epi128(b[j], k[r]);
  }
#pragma GCC unroll 4
  for (size_t j = 0; j < 4; ++j) b[j] = _mm256_aesenclast_epi128(b[j], k[kRounds]);
  // The first byte of each block: positions 0 1 2 3 in the low halves, 4 5 6 7 in the high.
  const __m256i firsts =
      _mm256_unpacklo_epi16(_mm256_unpacklo_epi8(b[0], b[1]), _mm256_unpacklo_epi8(b[2], b[3]));
  return _mm_unpacklo_epi32(_mm256_castsi256_si128(firsts), _mm256_extracti128_si256(firsts, 1));
}

// Fewer than eight bytes, as one 64-bit number (first byte lowest), read and written in pieces
// of four, two and one so that no byte outside the buffer is touched.
PELORIN_CFB8_VAES_INLINE uint64_t LoadShort(const uint8_t* data, size_t size) {
  uint64_t value = 0;
  size_t at = 0;
  if (size & 4) {
    uint32_t four;
    std::memcpy(&four, data, 4);
    value = four;
    at = 4;
  }
  if (size & 2) {
    uint16_t two;
    std::memcpy(&two, data + at, 2);
    value |= static_cast<uint64_t>(two) << (8 * at);
    at += 2;
  }
  if (size & 1) value |= static_cast<uint64_t>(data[at]) << (8 * at);
  return value;
}

PELORIN_CFB8_VAES_INLINE void StoreShort(uint8_t* data, size_t size, uint64_t value) {
  size_t at = 0;
  if (size & 4) {
    const auto four = static_cast<uint32_t>(value);
    std::memcpy(data, &four, 4);
    at = 4;
  }
  if (size & 2) {
    const auto two = static_cast<uint16_t>(value >> (8 * at));
    std::memcpy(data + at, &two, 2);
    at += 2;
  }
  if (size & 1) data[at] = static_cast<uint8_t>(value >> (8 * at));
}

// The cipher bytes of the last, partial group of a buffer of eight bytes or more: the top
// `rest` bytes of its last eight, `last`.
PELORIN_CFB8_VAES_INLINE __m128i TailCipher(__m128i last, size_t rest) {
  return _mm_srl_epi64(last, _mm_cvtsi32_si128(static_cast<int>(8 * (kGroup - rest))));
}

// The last eight bytes of a buffer whose plain text ends with the group `before` and the
// partial group `tail` of `rest` bytes.
PELORIN_CFB8_VAES_INLINE __m128i LastEight(__m128i before, __m128i tail, size_t rest) {
  return _mm_or_si128(
      _mm_srl_epi64(before, _mm_cvtsi32_si128(static_cast<int>(8 * rest))),
      _mm_sll_epi64(tail, _mm_cvtsi32_si128(static_cast<int>(8 * (kGroup - rest)))));
}

PELORIN_CFB8_VAES_INLINE __m128i Load8(const uint8_t* at) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

PELORIN_CFB8_VAES_INLINE void Store8(uint8_t* at, __m128i value) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), value);
}

// Eight positions a group, two groups side by side where there are two; the cipher text of a
// group is read before its plain text is written, and the register keeps the last 16 cipher
// bytes, so the buffer can be its own output. The last, partial group of a buffer of eight bytes
// or more comes from the last eight bytes, read before anything is written, and goes back as
// those eight bytes whole (the plain text of the group before completing them), so that no load
// waits on narrower stores before it.
PELORIN_CFB8_VAES_INLINE void DecryptOne(const __m256i* k, __m128i reg, uint8_t* data,
                                         size_t size) {
  if (size < kGroup) {
    if (size == 0) return;
    const __m128i c = _mm_cvtsi64_si128(static_cast<long long>(LoadShort(data, size)));
    const __m128i p = _mm_xor_si128(c, Keystream(k, reg, c));
    StoreShort(data, size, static_cast<uint64_t>(_mm_cvtsi128_si64(p)));
    return;
  }
  const size_t rest = size % kGroup;
  const __m128i last = Load8(data + size - kGroup);
  __m128i plain = _mm_setzero_si128();
  size_t i = 0;
  for (; size - i >= 2 * kGroup; i += 2 * kGroup) {
    const __m128i c1 = Load8(data + i);
    const __m128i c2 = Load8(data + i + kGroup);
    const __m128i reg2 = _mm_alignr_epi8(c1, reg, kGroup);
    const __m128i p1 = _mm_xor_si128(c1, Keystream(k, reg, c1));
    plain = _mm_xor_si128(c2, Keystream(k, reg2, c2));
    Store8(data + i, p1);
    Store8(data + i + kGroup, plain);
    reg = _mm_alignr_epi8(c2, reg2, kGroup);
  }
  if (size - i >= kGroup) {
    // One more whole group, with the partial one beside it when there is one.
    const __m128i c1 = Load8(data + i);
    if (rest == 0) {
      Store8(data + i, _mm_xor_si128(c1, Keystream(k, reg, c1)));
      return;
    }
    const __m128i reg2 = _mm_alignr_epi8(c1, reg, kGroup);
    const __m128i c2 = TailCipher(last, rest);
    const __m128i p1 = _mm_xor_si128(c1, Keystream(k, reg, c1));
    const __m128i p2 = _mm_xor_si128(c2, Keystream(k, reg2, c2));
    Store8(data + i, p1);
    Store8(data + size - kGroup, LastEight(p1, p2, rest));
    return;
  }
  if (rest == 0) return;
  const __m128i c = TailCipher(last, rest);
  Store8(data + size - kGroup, LastEight(plain, _mm_xor_si128(c, Keystream(k, reg, c)), rest));
}

// Up to sixteen buffers encrypt side by side, two to a register (one in each half, each with
// its own shift register), as the eight of cfb8_aesni::EncryptMany do one to a register: the
// vector AES instructions run two blocks for the price of one. A step runs the registers that
// hold the busy lanes (see Cfb8LaneQueue); a half that holds no buffer (the last one of an odd
// count) works on a byte of its own, which nothing reads.
class EncryptLanes {
 public:
  static constexpr size_t kLanes = 16;

  PELORIN_CFB8_VAES_INLINE EncryptLanes(const uint8_t* keys, const uint8_t* iv,
                                        std::span<const Cfb8Piece> pieces)
      : keys_(keys), queue_(iv, pieces) {}

  PELORIN_CFB8_VAES_INLINE void Run() {
    while (queue_.busy != 0) {
      StepsIn<kLanes / 2>((queue_.busy + 1) / 2);
      queue_.DropFinished();
    }
    sink_ = 0;
  }

 private:
  // Steps<registers>, for 1 .. W registers.
  template <size_t W>
  PELORIN_CFB8_VAES_INLINE void StepsIn(size_t registers) {
    if constexpr (W > 1) {
      if (registers < W) {
        StepsIn<W - 1>(registers);
        return;
      }
    }
    Steps<W>();
  }

  // Steps of the lanes in registers 0 .. W-1 until one of them finishes with no buffer left to
  // take (its left is then 0). Lane 2j is the low half of register j, lane 2j+1 the high half.
  template <size_t W>
  PELORIN_CFB8_VAES_INLINE void Steps() {
    const RoundKeys rk = LoadKeys(keys_);
    const __m256i* k = rk.k;
    const size_t busy = queue_.busy;
    __m256i reg[W];
    uint8_t* at[2 * W];
    size_t left[2 * W];
    size_t move[2 * W];
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * W; ++i) {
      const bool used = i < busy;
      at[i] = used ? queue_.at[i] : &sink_;
      left[i] = used ? queue_.left[i] : ~size_t{0};
      move[i] = used ? 1 : 0;
    }
#pragma GCC unroll 8
    for (size_t j = 0; j < W; ++j) {
      const __m128i high = 2 * j + 1 < busy ? queue_.reg[2 * j + 1] : queue_.start;
      reg[j] = _mm256_inserti128_si256(_mm256_castsi128_si256(queue_.reg[2 * j]), high, 1);
    }
    bool more = true;
    while (more) {
      __m256i b[W];
#pragma GCC unroll 8
      for (size_t j = 0; j < W; ++j) b[j] = _mm256_xor_si256(reg[j], k[0]);
#pragma GCC unroll 9
      for (size_t r = 1; r < kRounds; ++r) {
#pragma GCC unroll 8
        for (size_t j = 0; j < W; ++j) b[j] = _mm256_aesenc_epi128(b[j], k[r]);
      }
#pragma GCC unroll 8
      for (size_t j = 0; j < W; ++j) {
        uint8_t* const lo = at[2 * j];
        uint8_t* const hi = at[2 * j + 1];
        // The plain bytes are folded into the last round key, one in each half.
        const __m256i plain = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_cvtsi32_si128(*lo)), _mm_cvtsi32_si128(*hi), 1);
        const __m256i x = _mm256_aesenclast_epi128(b[j], _mm256_xor_si256(k[kRounds], plain));
        *lo = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(x)));
        *hi = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(x, 1)));
        reg[j] = _mm256_alignr_epi8(x, reg[j], 1);
#pragma GCC unroll 2
        for (size_t h = 0; h < 2; ++h) {
          const size_t i = 2 * j + h;
          at[i] += move[i];
          if (--left[i] == 0) [[unlikely]] {
            if (queue_.Take(i)) {
              reg[j] = h == 0 ? _mm256_inserti128_si256(reg[j], queue_.start, 0)
                              : _mm256_inserti128_si256(reg[j], queue_.start, 1);
              at[i] = queue_.at[i];
              left[i] = queue_.left[i];
            } else {
              more = false;
            }
          }
        }
      }
    }
#pragma GCC unroll 8
    for (size_t j = 0; j < W; ++j) {
      queue_.reg[2 * j] = _mm256_castsi256_si128(reg[j]);
      if (2 * j + 1 < busy) queue_.reg[2 * j + 1] = _mm256_extracti128_si256(reg[j], 1);
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * W && i < busy; ++i) {
      queue_.at[i] = at[i];
      queue_.left[i] = left[i];
    }
  }

  const uint8_t* keys_;
  cfb8_detail::Cfb8LaneQueue<kLanes> queue_;
  uint8_t sink_ = 0;
};

}  // namespace

// All end by zeroing every bit of the vector registers, the round keys and the buffers' bytes
// among them.
PELORIN_CFB8_VAES void Decrypt(const uint8_t* keys, const uint8_t* iv, uint8_t* data, size_t size) {
  const RoundKeys rk = LoadKeys(keys);
  DecryptOne(rk.k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv)), data, size);
  _mm256_zeroall();
}

PELORIN_CFB8_VAES void EncryptMany(const uint8_t* keys, const uint8_t* iv,
                                   std::span<const Cfb8Piece> pieces) {
  EncryptLanes lanes(keys, iv, pieces);
  lanes.Run();
  _mm256_zeroall();
}

PELORIN_CFB8_VAES void DecryptMany(const uint8_t* keys, const uint8_t* iv,
                                   std::span<const Cfb8Piece> pieces) {
  const RoundKeys rk = LoadKeys(keys);
  const __m128i start = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
  for (const Cfb8Piece& piece : pieces) {
    DecryptOne(rk.k, start, static_cast<uint8_t*>(piece.data), piece.size);
  }
  _mm256_zeroall();
}

}  // namespace pelorin::cfb8_vaes

#else  // not x86: CpuHasVaes() is false, so nothing calls these.

#include <cstdlib>

namespace pelorin::cfb8_vaes {

void Decrypt(const uint8_t*, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void EncryptMany(const uint8_t*, const uint8_t*, std::span<const Cfb8Piece>) { std::abort(); }
void DecryptMany(const uint8_t*, const uint8_t*, std::span<const Cfb8Piece>) { std::abort(); }

}  // namespace pelorin::cfb8_vaes

#endif
