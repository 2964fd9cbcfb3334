#include "crypto/cfb8_lanes_aesni.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>
#include <utility>

#include "crypto/cfb8_lane_queue.h"
#include "crypto/secure_wipe.h"
#include "crypto/vector_registers.h"

// As in rijndael_aesni.cpp: only these functions use the AES instructions, the rest of the
// program keeps the baseline instruction set.
#define PELORIN_CFB8_AESNI __attribute__((target("aes,sse4.1,ssse3")))
#define PELORIN_CFB8_AESNI_INLINE __attribute__((target("aes,sse4.1,ssse3"), always_inline)) inline

namespace pelorin::cfb8_aesni {
namespace {

constexpr size_t kRounds = 10;
// Blocks in flight when decrypting, buffers side by side when encrypting a batch.
constexpr size_t kLanes = 8;

PELORIN_CFB8_AESNI_INLINE __m128i Key(const uint8_t* keys, size_t row) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * row));
}

PELORIN_CFB8_AESNI_INLINE __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Whitening and rounds 1 .. 9 on N blocks; the caller does the last round, which lets it fold
// an xor into the last round key.
template <size_t N>
PELORIN_CFB8_AESNI_INLINE void EncryptHead(const __m128i* k, __m128i* b) {
#pragma GCC unroll 8
  for (size_t j = 0; j < N; ++j) b[j] = _mm_xor_si128(b[j], k[0]);
#pragma GCC unroll 9
  for (size_t r = 1; r < kRounds; ++r) {
#pragma GCC unroll 8
    for (size_t j = 0; j < N; ++j) b[j] = _mm_aesenc_si128(b[j], k[r]);
  }
}

// The round keys as locals of the calling kernel: byte stores into the buffers cannot alias
// them, so they stay in registers instead of being loaded again after every store.
struct RoundKeys {
  __m128i k[kRounds + 1];
};

PELORIN_CFB8_AESNI_INLINE RoundKeys LoadKeys(const uint8_t* keys) {
  RoundKeys rk;
#pragma GCC unroll 11
  for (size_t r = 0; r <= kRounds; ++r) rk.k[r] = Key(keys, r);
  return rk;
}

// b[j] := bytes j .. j+15 of lo followed by hi (the shift register before position j).
template <size_t... J>
PELORIN_CFB8_AESNI_INLINE void Windows(__m128i lo, __m128i hi, __m128i* b,
                                       std::index_sequence<J...>) {
  ((b[J] = _mm_alignr_epi8(hi, lo, J)), ...);
}

// The first byte of each of N = 4 or 8 blocks, as the first N bytes of the result.
template <size_t N>
PELORIN_CFB8_AESNI_INLINE __m128i FirstBytes(const __m128i* b) {
  static_assert(N == 4 || N == 8);
  const __m128i b0123 =
      _mm_unpacklo_epi16(_mm_unpacklo_epi8(b[0], b[1]), _mm_unpacklo_epi8(b[2], b[3]));
  if constexpr (N == 4) {
    return b0123;
  } else {
    const __m128i b4567 =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(b[4], b[5]), _mm_unpacklo_epi8(b[6], b[7]));
    return _mm_unpacklo_epi32(b0123, b4567);
  }
}

// The keystream of N consecutive positions of a buffer, in the first N bytes: lo holds the 16
// bytes before the first position (IV or cipher text), hi the cipher text from there on. The N
// blocks are independent, so they run side by side.
template <size_t N>
PELORIN_CFB8_AESNI_INLINE __m128i Keystream(const __m128i* k, __m128i lo, __m128i hi) {
  __m128i b[N];
  Windows(lo, hi, b, std::make_index_sequence<N>());
  EncryptHead<N>(k, b);
#pragma GCC unroll 8
  for (size_t j = 0; j < N; ++j) b[j] = _mm_aesenclast_si128(b[j], k[kRounds]);
  return FirstBytes<N>(b);
}

// One step of the encryption chain: the cipher byte of *p (written back) from the shift
// register, which then takes that byte in. The plain byte is folded into the last round key.
PELORIN_CFB8_AESNI_INLINE void EncryptStep(const __m128i* k, __m128i head, __m128i& reg,
                                           uint8_t* p) {
  const __m128i x = _mm_aesenclast_si128(head, _mm_xor_si128(k[kRounds], _mm_cvtsi32_si128(*p)));
  *p = static_cast<uint8_t>(_mm_cvtsi128_si32(x));
  reg = _mm_alignr_epi8(x, reg, 1);
}

PELORIN_CFB8_AESNI_INLINE void EncryptOne(const __m128i* k, __m128i reg, uint8_t* data,
                                          size_t size) {
  for (size_t i = 0; i < size; ++i) {
    __m128i b[1] = {reg};
    EncryptHead<1>(k, b);
    EncryptStep(k, b[0], reg, data + i);
  }
}

// Eight positions at a time; the cipher text of a group is read before its plain text is
// written, and the register keeps the last 16 cipher bytes, so the buffer can be its own output.
PELORIN_CFB8_AESNI_INLINE void DecryptOne(const __m128i* k, __m128i reg, uint8_t* data,
                                          size_t size) {
  size_t i = 0;
  for (; size - i >= kLanes; i += kLanes) {
    const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + i));
    const __m128i ks = Keystream<kLanes>(k, reg, c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(data + i), _mm_xor_si128(c, ks));
    reg = _mm_alignr_epi8(c, reg, kLanes);
  }
  const size_t rest = size - i;
  if (rest == 0) return;
  alignas(16) uint8_t tail[16] = {};
  std::memcpy(tail, data + i, rest);
  const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
  const __m128i ks = rest > 4 ? Keystream<8>(k, reg, c) : Keystream<4>(k, reg, c);
  _mm_store_si128(reinterpret_cast<__m128i*>(tail), _mm_xor_si128(c, ks));
  std::memcpy(data + i, tail, rest);
  SecureZero(tail, sizeof(tail));
}

// Up to eight buffers encrypt side by side, each in its own lane with its own shift register
// (see Cfb8LaneQueue); a step runs exactly the busy lanes.
class EncryptLanes {
 public:
  PELORIN_CFB8_AESNI_INLINE EncryptLanes(const uint8_t* keys, const uint8_t* iv,
                                         std::span<const Cfb8Piece> pieces)
      : keys_(keys), queue_(iv, pieces) {}

  PELORIN_CFB8_AESNI_INLINE void Run() {
    while (queue_.busy != 0) {
      switch (queue_.busy) {
        case 8:
          Steps<8>();
          break;
        case 7:
          Steps<7>();
          break;
        case 6:
          Steps<6>();
          break;
        case 5:
          Steps<5>();
          break;
        case 4:
          Steps<4>();
          break;
        case 3:
          Steps<3>();
          break;
        case 2:
          Steps<2>();
          break;
        default:
          Steps<1>();
          break;
      }
      queue_.DropFinished();
    }
  }

 private:
  // Steps of lanes 0 .. W-1 until one of them finishes with no buffer left to take (its left
  // is then 0). Registers, round keys and pointers live in locals, so that the byte stores
  // cannot alias them and the chains stay in registers.
  template <size_t W>
  PELORIN_CFB8_AESNI_INLINE void Steps() {
    const RoundKeys rk = LoadKeys(keys_);
    const __m128i* k = rk.k;
    __m128i reg[W];
    uint8_t* at[W];
    size_t left[W];
#pragma GCC unroll 8
    for (size_t j = 0; j < W; ++j) {
      reg[j] = queue_.reg[j];
      at[j] = queue_.at[j];
      left[j] = queue_.left[j];
    }
    bool more = true;
    while (more) {
      __m128i b[W];
#pragma GCC unroll 8
      for (size_t j = 0; j < W; ++j) b[j] = reg[j];
      EncryptHead<W>(k, b);
#pragma GCC unroll 8
      for (size_t j = 0; j < W; ++j) {
        EncryptStep(k, b[j], reg[j], at[j]++);
        if (--left[j] == 0) [[unlikely]] {
          if (queue_.Take(j)) {
            reg[j] = queue_.start;
            at[j] = queue_.at[j];
            left[j] = queue_.left[j];
          } else {
            more = false;
          }
        }
      }
    }
#pragma GCC unroll 8
    for (size_t j = 0; j < W; ++j) {
      queue_.reg[j] = reg[j];
      queue_.at[j] = at[j];
      queue_.left[j] = left[j];
    }
  }

  const uint8_t* keys_;
  cfb8_detail::Cfb8LaneQueue<kLanes> queue_;
};

// rcon is the round constant of the step.
template <int Rcon>
PELORIN_CFB8_AESNI_INLINE __m128i ExpandStep(__m128i key) {
  const __m128i t = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(key, Rcon), 0xFF);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, t);
}

}  // namespace

PELORIN_CFB8_AESNI void ExpandKey128(const uint8_t* key, uint8_t* keys) {
  __m128i k[kRounds + 1];
  k[0] = Load(key);
  k[1] = ExpandStep<0x01>(k[0]);
  k[2] = ExpandStep<0x02>(k[1]);
  k[3] = ExpandStep<0x04>(k[2]);
  k[4] = ExpandStep<0x08>(k[3]);
  k[5] = ExpandStep<0x10>(k[4]);
  k[6] = ExpandStep<0x20>(k[5]);
  k[7] = ExpandStep<0x40>(k[6]);
  k[8] = ExpandStep<0x80>(k[7]);
  k[9] = ExpandStep<0x1B>(k[8]);
  k[10] = ExpandStep<0x36>(k[9]);
  for (size_t r = 0; r <= kRounds; ++r) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + 16 * r), k[r]);
  }
  SecureZeroObject(k);
  ClearVectorRegisters();
}

PELORIN_CFB8_AESNI void Encrypt(const uint8_t* keys, const uint8_t* iv, uint8_t* data,
                                size_t size) {
  const RoundKeys rk = LoadKeys(keys);
  EncryptOne(rk.k, Load(iv), data, size);
  ClearVectorRegisters();
}

PELORIN_CFB8_AESNI void Decrypt(const uint8_t* keys, const uint8_t* iv, uint8_t* data,
                                size_t size) {
  const RoundKeys rk = LoadKeys(keys);
  DecryptOne(rk.k, Load(iv), data, size);
  ClearVectorRegisters();
}

PELORIN_CFB8_AESNI void EncryptMany(const uint8_t* keys, const uint8_t* iv,
                                    std::span<const Cfb8Piece> pieces) {
  EncryptLanes lanes(keys, iv, pieces);
  lanes.Run();
  ClearVectorRegisters();
}

// Each buffer already keeps eight blocks in flight, and the buffers do not depend on each
// other, so the processor overlaps the end of one with the start of the next.
PELORIN_CFB8_AESNI void DecryptMany(const uint8_t* keys, const uint8_t* iv,
                                    std::span<const Cfb8Piece> pieces) {
  const RoundKeys rk = LoadKeys(keys);
  const __m128i start = Load(iv);
  for (const Cfb8Piece& piece : pieces) {
    DecryptOne(rk.k, start, static_cast<uint8_t*>(piece.data), piece.size);
  }
  ClearVectorRegisters();
}

}  // namespace pelorin::cfb8_aesni

#else  // not x86: CpuHasAesNi() is false, so nothing calls these.

#include <cstdlib>

namespace pelorin::cfb8_aesni {

void ExpandKey128(const uint8_t*, uint8_t*) { std::abort(); }
void Encrypt(const uint8_t*, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void Decrypt(const uint8_t*, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void EncryptMany(const uint8_t*, const uint8_t*, std::span<const Cfb8Piece>) { std::abort(); }
void DecryptMany(const uint8_t*, const uint8_t*, std::span<const Cfb8Piece>) { std::abort(); }

}  // namespace pelorin::cfb8_aesni

#endif
