#include "crypto/rijndael_aesni.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <type_traits>

#include "crypto/byte_order.h"
#include "crypto/vector_registers.h"

// Everything below uses the AES instructions; the target applies to this file's kernels only,
// so the rest of the program keeps the baseline instruction set and runs on any processor. (The
// headers the kernels need are included above it, so that none of their inline functions is
// made for this target.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("aes,sse4.1,ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("aes,sse4.1,ssse3")
#endif

#include "crypto/rijndael_lanes.h"

namespace pelorin::aesni {
namespace {

// One block per register.
struct V128 {
  using Reg = __m128i;
  static constexpr size_t kBlocks = 1;
  [[gnu::always_inline]] static Reg Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  [[gnu::always_inline]] static void Store(uint8_t* p, Reg v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  [[gnu::always_inline]] static Reg Key(const uint8_t* keys, uint32_t row) {
    return Load(keys + 16 * row);
  }
  [[gnu::always_inline]] static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  [[gnu::always_inline]] static Reg Enc(Reg b, Reg k) { return _mm_aesenc_si128(b, k); }
  [[gnu::always_inline]] static Reg EncLast(Reg b, Reg k) { return _mm_aesenclast_si128(b, k); }
  [[gnu::always_inline]] static Reg Dec(Reg b, Reg k) { return _mm_aesdec_si128(b, k); }
  [[gnu::always_inline]] static Reg DecLast(Reg b, Reg k) { return _mm_aesdeclast_si128(b, k); }
  [[gnu::always_inline]] static Reg Earlier(Reg previous, Reg) { return previous; }
  [[gnu::always_inline]] static Reg EndingWith(const uint8_t* p) { return Load(p); }
  [[gnu::always_inline]] static void StoreLastBlock(uint8_t* p, Reg v) { Store(p, v); }
  [[gnu::always_inline]] static Reg Counters(uint64_t hi, uint64_t lo) {
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
  }
  [[gnu::always_inline]] static Reg AddToLow(Reg v, uint64_t n) {
    return _mm_add_epi64(v, _mm_set_epi64x(0, static_cast<long long>(n)));
  }
  [[gnu::always_inline]] static Reg ByteReversed(Reg v) {
    return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  }
};

using aes_lanes::Encrypt;
using aes_lanes::EncryptHead;

// The modes with independent blocks, for the dispatch below (with one block per register
// nothing is left over).
template <uint32_t R>
constexpr auto* EcbEncrypt = &aes_lanes::EcbEncrypt<V128, R>;
template <uint32_t R>
constexpr auto* EcbDecrypt = &aes_lanes::EcbDecrypt<V128, R>;
template <uint32_t R>
constexpr auto* CbcDecrypt = &aes_lanes::CbcDecrypt<V128, R>;
template <uint32_t R>
constexpr auto* CfbDecrypt = &aes_lanes::CfbDecrypt<V128, R>;
template <uint32_t R>
constexpr auto* CtrCrypt = &aes_lanes::CtrCrypt<V128, R>;

// C := E(P xor CV); serial, each block waits for the previous one.
template <uint32_t R>
void CbcEncrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  const __m128i k0 = V128::Key(keys, 0);
  __m128i c = V128::Load(cv);
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    // P xor k0 does not depend on the chain, so only one xor sits on the critical path.
    __m128i b = _mm_xor_si128(c, _mm_xor_si128(V128::Load(in), k0));
#pragma GCC unroll 14
    for (uint32_t r = 1; r < R; ++r) b = _mm_aesenc_si128(b, V128::Key(keys, r));
    c = _mm_aesenclast_si128(b, V128::Key(keys, R));
    V128::Store(out, c);
  }
  V128::Store(cv, c);
}

// CV := E(CV) xor P; serial. The plain block is folded into the last round key.
template <uint32_t R>
void CfbEncrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  const __m128i kLast = V128::Key(keys, R);
  __m128i b[1] = {V128::Load(cv)};
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    EncryptHead<V128, R, 1>(keys, b);
    b[0] = _mm_aesenclast_si128(b[0], _mm_xor_si128(kLast, V128::Load(in)));
    V128::Store(out, b[0]);
  }
  V128::Store(cv, b[0]);
}

// CV := E(CV); out := in xor CV; serial.
template <uint32_t R>
void OfbCrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  __m128i b[1] = {V128::Load(cv)};
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    Encrypt<V128, R, 1>(keys, b);
    V128::Store(out, _mm_xor_si128(b[0], V128::Load(in)));
  }
  V128::Store(cv, b[0]);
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

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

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
