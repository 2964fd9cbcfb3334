/*
 * Decrypts CBC and CFB and runs ECB and CTR on whole 16-byte blocks, two to a 256-bit register.
 * V256 supplies the register operations that the shared kernels are written over, and each public
 * function hands Run() two callbacks: one starts the wide kernel for a fixed round count, the
 * other passes an unpaired last block to the 128-bit functions. The chaining value or counter
 * links the two, since the wide kernel writes it back before the narrow one reads it. On
 * processors other than x86 the same functions exist but abort.
 */
#include "crypto/rijndael_vaes.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <type_traits>

#include "crypto/byte_order.h"
#include "crypto/rijndael_aesni.h"

// The kernels below use AVX2 and the vector AES instructions; as in rijndael_aesni.cpp the
// target applies to this file's kernels only (their headers are included above it).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,vaes,aes,sse4.1,ssse3"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,vaes,aes,sse4.1,ssse3")
#endif

#include "crypto/rijndael_lanes.h"

namespace pelorin::vaes {
namespace {

// Two blocks per register, the first in the low half.
struct V256 {
  using Reg = __m256i;
  static constexpr size_t kBlocks = 2;
  [[gnu::always_inline]] static Reg Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  [[gnu::always_inline]] static void Store(uint8_t* p, Reg v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  // The AES instructions treat each half as a separate block with its own key half, so the 16-byte
  // row goes into both. Row 10 is read from byte 160.
  [[gnu::always_inline]] static Reg Key(const uint8_t* keys, uint32_t row) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * row)));
  }
  [[gnu::always_inline]] static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  [[gnu::always_inline]] static Reg Enc(Reg b, Reg k) { return _mm256_aesenc_epi128(b, k); }
  [[gnu::always_inline]] static Reg EncLast(Reg b, Reg k) { return _mm256_aesenclast_epi128(b, k); }
  [[gnu::always_inline]] static Reg Dec(Reg b, Reg k) { return _mm256_aesdec_epi128(b, k); }
  [[gnu::always_inline]] static Reg DecLast(Reg b, Reg k) { return _mm256_aesdeclast_epi128(b, k); }
  // The high half of previous, then the low half of current.
  [[gnu::always_inline]] static Reg Earlier(Reg previous, Reg current) {
    // In 0x21 the low digit picks the high half of previous and the high digit the low half of
    // current: (C0, C1) and (C2, C3) give (C1, C2).
    return _mm256_permute2x128_si256(previous, current, 0x21);
  }
  [[gnu::always_inline]] static Reg EndingWith(const uint8_t* p) {
    // Only the high half matters, being the one that Earlier() takes from its first argument; the
    // copy in the low half is never used.
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  [[gnu::always_inline]] static void StoreLastBlock(uint8_t* p, Reg v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_extracti128_si256(v, 1));
  }
  [[gnu::always_inline]] static Reg Counters(uint64_t hi, uint64_t lo) {
    const uint64_t lo1 = lo + 1;
    // The low half wraps only from UINT64_MAX: hi = 5 with lo = UINT64_MAX gives the second block
    // (6, 0).
    const uint64_t hi1 = lo1 == 0 ? hi + 1 : hi;
    return _mm256_set_epi64x(static_cast<long long>(hi1), static_cast<long long>(lo1),
                             static_cast<long long>(hi), static_cast<long long>(lo));
  }
  [[gnu::always_inline]] static Reg AddToLow(Reg v, uint64_t n) {
    const auto m = static_cast<long long>(n);
    // The zeros leave the high halves alone, so the caller must rule out a carry first. For 16
    // blocks CtrCrypt() does so by requiring lo <= UINT64_MAX - 15.
    return _mm256_add_epi64(v, _mm256_set_epi64x(0, m, 0, m));
  }
  [[gnu::always_inline]] static Reg ByteReversed(Reg v) {
    // The shuffle works within each 128-bit half, hence the pattern given twice. Byte 15, the top
    // byte of hi, becomes byte 0.
    return _mm256_shuffle_epi8(
        v, _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5,
                           6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  }
};

// Runs the 256-bit kernel wide(R) for the key size's round count, clears its registers (all
// of their bits, not only the low halves that 128-bit code reaches), and then gives the block it
// could not pair to the 128-bit kernel: narrow(done, left).
template <typename Wide, typename Narrow>
[[gnu::always_inline]] inline void Run(uint32_t rounds, size_t blocks, Wide&& wide,
                                       Narrow&& narrow) {
  size_t left;
  switch (rounds) {
    case 10:
      // The round count travels as a type, so the kernel is compiled for exactly that many rounds.
      // Any value other than 10 or 12 runs as 14.
      left = wide(std::integral_constant<uint32_t, 10>());
      break;
    case 12:
      left = wide(std::integral_constant<uint32_t, 12>());
      break;
    default:
      left = wide(std::integral_constant<uint32_t, 14>());
      break;
  }
  _mm256_zeroall();
  // With two blocks per register, left is 0 or 1. For 19 blocks the kernel runs 16, then 2, and
  // the narrow call gets done = 18, left = 1.
  if (left != 0) narrow(blocks - left, left);
}

}  // namespace

void EncryptEcb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks) {
  Run(
      rounds, blocks,
      [&](auto r) { return aes_lanes::EcbEncrypt<V256, r>(encKeys, in, out, blocks); },
      [&](size_t done, size_t left) {
        aesni::EncryptEcb(encKeys, rounds, in + 16 * done, out + 16 * done, left);
      });
}

void DecryptEcb(const uint8_t* decKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks) {
  Run(
      rounds, blocks,
      [&](auto r) { return aes_lanes::EcbDecrypt<V256, r>(decKeys, in, out, blocks); },
      [&](size_t done, size_t left) {
        aesni::DecryptEcb(decKeys, rounds, in + 16 * done, out + 16 * done, left);
      });
}

void DecryptCbc(const uint8_t* decKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv) {
  Run(
      rounds, blocks,
      [&](auto r) { return aes_lanes::CbcDecrypt<V256, r>(decKeys, in, out, blocks, cv); },
      [&](size_t done, size_t left) {
        // By now cv holds the last cipher block the wide kernel read, saved from its register, so
        // this is right even when out has overwritten in.
        aesni::DecryptCbc(decKeys, rounds, in + 16 * done, out + 16 * done, left, cv);
      });
}

void DecryptCfb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv) {
  // CFB runs the cipher forwards in both directions, which is why decryption takes the encryption
  // keys.
  Run(
      rounds, blocks,
      [&](auto r) { return aes_lanes::CfbDecrypt<V256, r>(encKeys, in, out, blocks, cv); },
      [&](size_t done, size_t left) {
        aesni::DecryptCfb(encKeys, rounds, in + 16 * done, out + 16 * done, left, cv);
      });
}

void CryptCtr(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
              size_t blocks, uint8_t* counter) {
  Run(
      rounds, blocks,
      [&](auto r) { return aes_lanes::CtrCrypt<V256, r>(encKeys, in, out, blocks, counter); },
      [&](size_t done, size_t left) {
        // The counter has already advanced by done, so the odd block continues the key stream
        // without a gap or a repeat.
        aesni::CryptCtr(encKeys, rounds, in + 16 * done, out + 16 * done, left, counter);
      });
}

}  // namespace pelorin::vaes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // not x86: CpuHasVaes() is false, so nothing calls these.

#include <cstdlib>

namespace pelorin::vaes {

// Aborting keeps a caller from going on with an output that was never written.
void EncryptEcb(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void DecryptEcb(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void DecryptCbc(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}
void DecryptCfb(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}
void CryptCtr(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}

}  // namespace pelorin::vaes

#endif
