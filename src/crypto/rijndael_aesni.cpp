#include "crypto/rijndael_aesni.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <type_traits>

#include "crypto/byte_order.h"
#include "crypto/vector_registers.h"

// Every function that uses the AES instructions carries the target attribute, so the rest of
// the program keeps the baseline instruction set and runs on any processor.
#define PELORIN_AESNI __attribute__((target("aes,sse4.1,ssse3")))
#define PELORIN_AESNI_LAMBDA __attribute__((target("aes,sse4.1,ssse3"), always_inline))
#define PELORIN_AESNI_INLINE PELORIN_AESNI_LAMBDA inline

namespace pelorin::aesni {
namespace {

// Independent blocks in flight: enough to cover the latency of the AES instruction on every
// port that executes it.
constexpr size_t kLanes = 8;

PELORIN_AESNI_INLINE __m128i Key(const uint8_t* keys, uint32_t row) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * row));
}

PELORIN_AESNI_INLINE __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

PELORIN_AESNI_INLINE void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Runs the independent blocks of a mode: lanes(n, in, out) handles n blocks side by side, with
// n a std::integral_constant: kLanes while that many blocks remain, then 1.
template <typename Lanes>
PELORIN_AESNI_INLINE void InGroups(const uint8_t* in, uint8_t* out, size_t blocks, Lanes&& lanes) {
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    lanes(std::integral_constant<size_t, kLanes>(), in, out);
  }
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    lanes(std::integral_constant<size_t, 1>(), in, out);
  }
}

// The whitening and rounds 1 .. R-1 of encryption on N blocks; the caller does the last round,
// which lets it fold an xor into the last round key.
template <uint32_t R, size_t N>
PELORIN_AESNI_INLINE void EncryptHead(const uint8_t* keys, __m128i* b) {
  const __m128i k0 = Key(keys, 0);
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) b[k] = _mm_xor_si128(b[k], k0);
#pragma GCC unroll 14
  for (uint32_t r = 1; r < R; ++r) {
    const __m128i key = Key(keys, r);
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) b[k] = _mm_aesenc_si128(b[k], key);
  }
}

template <uint32_t R, size_t N>
PELORIN_AESNI_INLINE void Encrypt(const uint8_t* keys, __m128i* b) {
  EncryptHead<R, N>(keys, b);
  const __m128i last = Key(keys, R);
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) b[k] = _mm_aesenclast_si128(b[k], last);
}

// The equivalent inverse cipher without its last step (InvShiftRows, InvSubBytes and the xor
// of round key 0), which the caller does with aesdeclast.
template <uint32_t R, size_t N>
PELORIN_AESNI_INLINE void DecryptHead(const uint8_t* keys, __m128i* b) {
  const __m128i kr = Key(keys, R);
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) b[k] = _mm_xor_si128(b[k], kr);
#pragma GCC unroll 14
  for (uint32_t r = R - 1; r > 0; --r) {
    const __m128i key = Key(keys, r);
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) b[k] = _mm_aesdec_si128(b[k], key);
  }
}

template <uint32_t R>
PELORIN_AESNI void EcbEncrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks) {
  InGroups(in, out, blocks,
           [keys](auto lanes, const uint8_t* src, uint8_t* dst) PELORIN_AESNI_LAMBDA {
             constexpr size_t N = lanes;
             __m128i b[N];
             for (size_t k = 0; k < N; ++k) b[k] = Load(src + 16 * k);
             Encrypt<R, N>(keys, b);
             for (size_t k = 0; k < N; ++k) Store(dst + 16 * k, b[k]);
           });
}

template <uint32_t R>
PELORIN_AESNI void EcbDecrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks) {
  const __m128i k0 = Key(keys, 0);
  InGroups(in, out, blocks,
           [keys, k0](auto lanes, const uint8_t* src, uint8_t* dst) PELORIN_AESNI_LAMBDA {
             constexpr size_t N = lanes;
             __m128i b[N];
             for (size_t k = 0; k < N; ++k) b[k] = Load(src + 16 * k);
             DecryptHead<R, N>(keys, b);
             for (size_t k = 0; k < N; ++k) Store(dst + 16 * k, _mm_aesdeclast_si128(b[k], k0));
           });
}

// C := E(P xor CV); serial, each block waits for the previous one.
template <uint32_t R>
PELORIN_AESNI void CbcEncrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                              uint8_t* cv) {
  const __m128i k0 = Key(keys, 0);
  __m128i c = Load(cv);
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    // P xor k0 does not depend on the chain, so only one xor sits on the critical path.
    __m128i b[1] = {_mm_xor_si128(c, _mm_xor_si128(Load(in), k0))};
#pragma GCC unroll 14
    for (uint32_t r = 1; r < R; ++r) b[0] = _mm_aesenc_si128(b[0], Key(keys, r));
    c = _mm_aesenclast_si128(b[0], Key(keys, R));
    Store(out, c);
  }
  Store(cv, c);
}

// P := D(C) xor previous C, eight blocks at a time; the previous cipher block is folded into
// the last round key.
template <uint32_t R>
PELORIN_AESNI void CbcDecrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                              uint8_t* cv) {
  const __m128i k0 = Key(keys, 0);
  __m128i prev = Load(cv);
  InGroups(in, out, blocks, [&](auto lanes, const uint8_t* src, uint8_t* dst) PELORIN_AESNI_LAMBDA {
    constexpr size_t N = lanes;
    __m128i b[N];
    __m128i c[N];
    for (size_t k = 0; k < N; ++k) b[k] = c[k] = Load(src + 16 * k);
    DecryptHead<R, N>(keys, b);
    Store(dst, _mm_aesdeclast_si128(b[0], _mm_xor_si128(k0, prev)));
    for (size_t k = 1; k < N; ++k) {
      Store(dst + 16 * k, _mm_aesdeclast_si128(b[k], _mm_xor_si128(k0, c[k - 1])));
    }
    prev = c[N - 1];
  });
  Store(cv, prev);
}

// CV := E(CV) xor P; serial. The plain block is folded into the last round key.
template <uint32_t R>
PELORIN_AESNI void CfbEncrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                              uint8_t* cv) {
  const __m128i kLast = Key(keys, R);
  __m128i b[1] = {Load(cv)};
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    EncryptHead<R, 1>(keys, b);
    b[0] = _mm_aesenclast_si128(b[0], _mm_xor_si128(kLast, Load(in)));
    Store(out, b[0]);
  }
  Store(cv, b[0]);
}

// P := E(previous C) xor C, eight blocks at a time.
template <uint32_t R>
PELORIN_AESNI void CfbDecrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                              uint8_t* cv) {
  const __m128i kLast = Key(keys, R);
  __m128i prev = Load(cv);
  InGroups(in, out, blocks, [&](auto lanes, const uint8_t* src, uint8_t* dst) PELORIN_AESNI_LAMBDA {
    constexpr size_t N = lanes;
    __m128i b[N];
    __m128i c[N];
    for (size_t k = 0; k < N; ++k) c[k] = Load(src + 16 * k);
    b[0] = prev;
    for (size_t k = 1; k < N; ++k) b[k] = c[k - 1];
    EncryptHead<R, N>(keys, b);
    for (size_t k = 0; k < N; ++k) {
      Store(dst + 16 * k, _mm_aesenclast_si128(b[k], _mm_xor_si128(kLast, c[k])));
    }
    prev = c[N - 1];
  });
  Store(cv, prev);
}

// CV := E(CV); out := in xor CV; serial.
template <uint32_t R>
PELORIN_AESNI void OfbCrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                            uint8_t* cv) {
  __m128i b[1] = {Load(cv)};
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    Encrypt<R, 1>(keys, b);
    Store(out, _mm_xor_si128(b[0], Load(in)));
  }
  Store(cv, b[0]);
}

// The 128-bit counter as two native halves; the block is its big-endian byte form.
PELORIN_AESNI_INLINE __m128i CounterBlock(uint64_t hi, uint64_t lo) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)),
                          reverse);
}

// out := in xor E(counter), counter += 1 per block, eight blocks at a time.
template <uint32_t R>
PELORIN_AESNI void CtrCrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                            uint8_t* counter) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  uint64_t hi = byte_order::LoadBe64(counter);
  uint64_t lo = byte_order::LoadBe64(counter + 8);
  __m128i b[kLanes];
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    if (lo <= UINT64_MAX - (kLanes - 1)) {
      // No carry into the high half within these blocks: add to the low lane only.
      const __m128i base = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
      for (size_t k = 0; k < kLanes; ++k) {
        b[k] = _mm_shuffle_epi8(_mm_add_epi64(base, _mm_set_epi64x(0, static_cast<long long>(k))),
                                reverse);
      }
    } else {
      for (size_t k = 0; k < kLanes; ++k) {
        const uint64_t l = lo + k;
        b[k] = CounterBlock(l < lo ? hi + 1 : hi, l);
      }
    }
    const uint64_t next = lo + kLanes;
    hi += next < lo ? 1 : 0;
    lo = next;
    EncryptHead<R, kLanes>(keys, b);
    // The input is folded into the last round key: out = aesenclast(b, k[R] xor in).
    const __m128i last = Key(keys, R);
    for (size_t k = 0; k < kLanes; ++k) {
      Store(out + 16 * k, _mm_aesenclast_si128(b[k], _mm_xor_si128(last, Load(in + 16 * k))));
    }
  }
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    b[0] = CounterBlock(hi, lo);
    ++lo;
    hi += lo == 0 ? 1 : 0;
    Encrypt<R, 1>(keys, b);
    Store(out, _mm_xor_si128(b[0], Load(in)));
  }
  byte_order::StoreBe64(counter, hi);
  byte_order::StoreBe64(counter + 8, lo);
}

}  // namespace

// The kernel for the key size, then the vector registers cleared of keys and data.
#define PELORIN_AESNI_DISPATCH(function, ...) \
  switch (rounds) {                           \
    case 10:                                  \
      function<10>(__VA_ARGS__);              \
      break;                                  \
    case 12:                                  \
      function<12>(__VA_ARGS__);              \
      break;                                  \
    default:                                  \
      function<14>(__VA_ARGS__);              \
      break;                                  \
  }                                           \
  ClearVectorRegisters();

void EncryptEcb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks) {
  PELORIN_AESNI_DISPATCH(EcbEncrypt, encKeys, in, out, blocks)
}

void DecryptEcb(const uint8_t* decKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks) {
  PELORIN_AESNI_DISPATCH(EcbDecrypt, decKeys, in, out, blocks)
}

void EncryptCbc(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv) {
  PELORIN_AESNI_DISPATCH(CbcEncrypt, encKeys, in, out, blocks, cv)
}

void DecryptCbc(const uint8_t* decKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv) {
  PELORIN_AESNI_DISPATCH(CbcDecrypt, decKeys, in, out, blocks, cv)
}

void EncryptCfb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv) {
  PELORIN_AESNI_DISPATCH(CfbEncrypt, encKeys, in, out, blocks, cv)
}

void DecryptCfb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv) {
  PELORIN_AESNI_DISPATCH(CfbDecrypt, encKeys, in, out, blocks, cv)
}

void CryptOfb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
              size_t blocks, uint8_t* cv) {
  PELORIN_AESNI_DISPATCH(OfbCrypt, encKeys, in, out, blocks, cv)
}

void CryptCtr(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
              size_t blocks, uint8_t* counter) {
  PELORIN_AESNI_DISPATCH(CtrCrypt, encKeys, in, out, blocks, counter)
}

#undef PELORIN_AESNI_DISPATCH

}  // namespace pelorin::aesni

#else  // not x86: CpuHasAesNi() is false, so nothing calls these.

#include <cstdlib>

namespace pelorin::aesni {

void EncryptEcb(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void DecryptEcb(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void EncryptCbc(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}
void DecryptCbc(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}
void EncryptCfb(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}
void DecryptCfb(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}
void CryptOfb(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}
void CryptCtr(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint8_t*) {
  std::abort();
}

}  // namespace pelorin::aesni

#endif
