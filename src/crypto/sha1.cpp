#include "crypto/sha1.h"

#include <bit>
#include <utility>

#include "crypto/cpu_features.h"
#include "crypto/hash_internal.h"
#include "crypto/hash_kernels.h"
#include "crypto/secure_wipe.h"
#include "crypto/vector_registers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PELORIN_SHA1_X86 1
#endif

namespace pelorin {
namespace {

using namespace hash_internal;

constexpr uint32_t kInitial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// ---- Portable compression ----------------------------------------------------------------

// The message schedule is a rolling window of 16 words: w[i & 15] holds word i.
PELORIN_HASH_INLINE uint32_t Expand(uint32_t* w, int i) noexcept {
  const uint32_t v = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
  w[i & 15] = v;
  return v;
}

// One round: e takes the new value of a, b is rotated; the caller renames the variables.
PELORIN_HASH_INLINE void Round(uint32_t a, uint32_t& b, uint32_t word, uint32_t& e, uint32_t f,
                               uint32_t k) noexcept {
  e += std::rotl(a, 5) + f + k + word;
  b = std::rotl(b, 30);
}

// The round function of each phase of 20 rounds: Ch, Parity, Maj, Parity.
template <int Phase>
PELORIN_HASH_INLINE uint32_t F(uint32_t b, uint32_t c, uint32_t d) noexcept {
  if constexpr (Phase == 0) return ((c ^ d) & b) ^ d;
  if constexpr (Phase == 1 || Phase == 3) return b ^ c ^ d;
  if constexpr (Phase == 2) return (b & c) | ((b | c) & d);
}

constexpr uint32_t kRoundConstant[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// Five rounds with the variables renamed instead of moved, so that after five rounds every
// variable holds its own role again.
template <int Phase>
PELORIN_HASH_INLINE void FiveRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e,
                                    uint32_t* w, int i, const uint8_t* block) noexcept {
  constexpr uint32_t k = kRoundConstant[Phase];
  auto word = [&](int n) -> uint32_t {
    if (n < 16) {
      w[n] = LoadBe32(block + 4 * n);
      return w[n];
    }
    return Expand(w, n);
  };
  Round(a, b, word(i), e, F<Phase>(b, c, d), k);
  Round(e, a, word(i + 1), d, F<Phase>(a, b, c), k);
  Round(d, e, word(i + 2), c, F<Phase>(e, a, b), k);
  Round(c, d, word(i + 3), b, F<Phase>(d, e, a), k);
  Round(b, c, word(i + 4), a, F<Phase>(c, d, e), k);
}

void CompressPortable(uint32_t* state, const uint8_t* data, size_t blocks) {
  uint32_t w[16];
  for (; blocks != 0; --blocks, data += 64) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 4
    for (int i = 0; i < 20; i += 5) FiveRounds<0>(a, b, c, d, e, w, i, data);
#pragma GCC unroll 4
    for (int i = 20; i < 40; i += 5) FiveRounds<1>(a, b, c, d, e, w, i, data);
#pragma GCC unroll 4
    for (int i = 40; i < 60; i += 5) FiveRounds<2>(a, b, c, d, e, w, i, data);
#pragma GCC unroll 4
    for (int i = 60; i < 80; i += 5) FiveRounds<3>(a, b, c, d, e, w, i, data);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
  SecureZero(w, sizeof(w));
}

// ---- SHA extensions ------------------------------------------------------------------------

#ifdef PELORIN_SHA1_X86
#define PELORIN_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds (group G of 20) with the message schedule of the SHA extensions: m[G % 4] holds
// words 4G..4G+3; the same step prepares the words of the next groups in the other registers.
template <int G>
PELORIN_SHA_TARGET __attribute__((always_inline)) inline void Group(__m128i& abcd, __m128i& e0,
                                                                    __m128i& e1, __m128i* m,
                                                                    const uint8_t* block,
                                                                    __m128i mask) {
  constexpr int cur = G % 4;
  // The even groups add their words to e0 and save abcd in e1, the odd ones the other way.
  __m128i& ein = (G % 2 == 0) ? e0 : e1;
  __m128i& eout = (G % 2 == 0) ? e1 : e0;
  if constexpr (G < 4) {
    m[cur] =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G)), mask);
  }
  if constexpr (G == 0) {
    ein = _mm_add_epi32(ein, m[cur]);
  } else {
    ein = _mm_sha1nexte_epu32(ein, m[cur]);
  }
  eout = abcd;
  if constexpr (G >= 3 && G <= 18) {
    m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[cur]);
  }
  abcd = _mm_sha1rnds4_epu32(abcd, ein, G / 5);
  if constexpr (G >= 1 && G <= 16) {
    m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], m[cur]);
  }
  if constexpr (G >= 2 && G <= 17) {
    m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], m[cur]);
  }
}

template <int... G>
PELORIN_SHA_TARGET __attribute__((always_inline)) inline void AllGroups(
    __m128i& abcd, __m128i& e0, __m128i& e1, __m128i* m, const uint8_t* block, __m128i mask,
    std::integer_sequence<int, G...>) {
  (Group<G>(abcd, e0, e1, m, block, mask), ...);
}

}  // namespace

PELORIN_SHA_TARGET void sha1_shani::Compress(uint32_t* state, const uint8_t* data, size_t blocks) {
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks != 0; --blocks, data += 64) {
    const __m128i abcd_save = abcd;
    const __m128i e_save = e0;
    __m128i e1 = abcd;
    __m128i m[4];
    AllGroups(abcd, e0, e1, m, data, mask, std::make_integer_sequence<int, 20>());
    // Group 19 left abcd of before its rounds in e0: the e word of the last four rounds.
    e0 = _mm_sha1nexte_epu32(e0, e_save);
    abcd = _mm_add_epi32(abcd, abcd_save);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
  ClearVectorRegisters();
}

namespace {
#endif

constexpr THashClass kClass{2, "SHA1", 160, &CreateHash<TDCP_sha1>, &TDCP_sha1::SelfTest};

}  // namespace

const THashClass& TDCP_sha1::StaticClass() { return kClass; }

const THashClass& TDCP_sha1::Class() const { return kClass; }

bool TDCP_sha1::SelfTest() {
  static constexpr KnownAnswer kAnswers[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  TDCP_sha1 hash;
  return CheckKnownAnswers(hash, kAnswers);
}

void TDCP_sha1::Init() {
#ifdef PELORIN_SHA1_X86
  if (CpuHasShaNi()) return Start(kInitial, &sha1_shani::Compress, true);
#endif
  Start(kInitial, &CompressPortable);
}

}  // namespace pelorin
