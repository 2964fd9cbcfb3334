/*
 * Computes the SHA-256 compression function in portable C++ and, on x86, also with the SHA
 * extensions. Init() passes Start() the initial state and whichever function suits the processor;
 * both take the same eight state words and whole 64-byte blocks, so they are interchangeable. In
 * each, 64 rounds draw on a rolling 16-word message schedule, and the outcome is added to the
 * state the block began with.
 */
#include "crypto/sha256.h"

#include <bit>
#include <cstring>
#include <utility>

#include "crypto/cpu_features.h"
#include "crypto/hash_internal.h"
#include "crypto/hash_kernels.h"
#include "crypto/secure_wipe.h"
#include "crypto/vector_registers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PELORIN_SHA256_X86 1
#endif

namespace pelorin {
namespace {

using namespace hash_internal;

constexpr uint32_t kInitial[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                  0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// Group() loads four constants at a time with an aligned load, which faults on an address that is
// not a multiple of 16.
alignas(16) constexpr uint32_t kK[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2};

// ---- Portable compression ----------------------------------------------------------------

PELORIN_HASH_INLINE uint32_t BigSigma0(uint32_t x) noexcept {
  return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
PELORIN_HASH_INLINE uint32_t BigSigma1(uint32_t x) noexcept {
  return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
// The last term is a shift, not a rotation as in the big sigmas: the low three bits drop out.
PELORIN_HASH_INLINE uint32_t SmallSigma0(uint32_t x) noexcept {
  return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
PELORIN_HASH_INLINE uint32_t SmallSigma1(uint32_t x) noexcept {
  return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

// Round I of 64. The roles a..h rotate through v[] by one place per round, so no value moves
// between registers; w is a rolling window of 16 schedule words. bc carries b ^ c from one
// round to the next (it is the previous round's a ^ b), which saves an operation in Maj.
template <int I>
PELORIN_HASH_INLINE void Round(uint32_t* v, uint32_t* w, uint32_t& bc,
                               const uint8_t* block) noexcept {
  // In round 0, a is v[0] and h is v[7]; in round 1, a is v[7], just written as h, and e is v[3],
  // just updated as d. After eight rounds the roles are back in place, so after 64 v[i] again
  // matches state[i].
  constexpr int r = I % 8;
  const uint32_t a = v[(8 - r) & 7];
  const uint32_t b = v[(9 - r) & 7];
  uint32_t& d = v[(11 - r) & 7];
  const uint32_t e = v[(12 - r) & 7];
  const uint32_t f = v[(13 - r) & 7];
  const uint32_t g = v[(14 - r) & 7];
  uint32_t& h = v[(15 - r) & 7];
  uint32_t word;
  if constexpr (I < 16) {
    word = w[I] = LoadBe32(block + 4 * I);
  } else {
    // The slot still holds word I - 16, the fourth term of the sum, so adding in place completes
    // it. Round 16 adds to w[0] from w[14], w[9] and w[1].
    word = w[I & 15] +=
        SmallSigma1(w[(I - 2) & 15]) + w[(I - 7) & 15] + SmallSigma0(w[(I - 15) & 15]);
  }
  // The last term takes the bits of f where e is 1 and those of g where e is 0. Sums wrap modulo
  // 2^32, as the algorithm requires.
  const uint32_t t1 = h + kK[I] + word + BigSigma1(e) + (((f ^ g) & e) ^ g);
  const uint32_t ab = a ^ b;
  // Where a and b agree this gives b; where they differ it gives c. For bits a = 1, b = 0, c = 1:
  // (1 & 1) ^ 0 = 1.
  const uint32_t maj = (ab & bc) ^ b;
  bc = ab;
  d += t1;
  h = t1 + BigSigma0(a) + maj;
}

template <int... I>
PELORIN_HASH_INLINE void AllRounds(uint32_t* v, uint32_t* w, const uint8_t* block,
                                   std::integer_sequence<int, I...>) noexcept {
  // Seeds b ^ c for round 0. The comma fold then runs the rounds strictly in order, which bc and
  // the schedule window depend on.
  uint32_t bc = v[1] ^ v[2];
  (Round<I>(v, w, bc, block), ...);
}

void CompressPortable(uint32_t* state, const uint8_t* data, size_t blocks) {
  // Needs no initial value: rounds 0 to 15 fill all 16 words before round 16 reads any. It is
  // wiped at the end because it holds words derived from the message.
  uint32_t w[16];
  for (; blocks != 0; --blocks, data += 64) {
    uint32_t v[8];
    std::memcpy(v, state, sizeof(v));
    AllRounds(v, w, data, std::make_integer_sequence<int, 64>());
    for (int i = 0; i < 8; ++i) state[i] += v[i];
  }
  SecureZero(w, sizeof(w));
}

// ---- SHA extensions ------------------------------------------------------------------------

#ifdef PELORIN_SHA256_X86
#define PELORIN_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds (group G of 16): m[G % 4] holds words 4G..4G+3; the same step prepares the words
// of later groups in the other registers. The state is kept as ABEF and CDGH.
template <int G>
PELORIN_SHA_TARGET __attribute__((always_inline)) inline void Group(__m128i& abef, __m128i& cdgh,
                                                                    __m128i* m,
                                                                    const uint8_t* block,
                                                                    __m128i mask) {
  constexpr int cur = G % 4;
  if constexpr (G < 4) {
    m[cur] =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G)), mask);
  }
  __m128i kw = _mm_add_epi32(m[cur], _mm_load_si128(reinterpret_cast<const __m128i*>(kK + 4 * G)));
  // Each call does two rounds with the low two words of kw. The old ABEF is the new CDGH, so only
  // one register is written, and the second call below restores the names.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
  if constexpr (G >= 3 && G <= 14) {
    constexpr int next = (G + 1) % 4;
    // Words t-7 to t-4 for the next group; at G = 3 these are words 9 to 12, for words 16 to 19.
    // This must precede the msg1 step below, which overwrites the register of the previous group.
    const __m128i t = _mm_alignr_epi8(m[cur], m[(G + 3) % 4], 4);
    m[next] = _mm_sha256msg2_epu32(_mm_add_epi32(m[next], t), m[cur]);
  }
  kw = _mm_shuffle_epi32(kw, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, kw);
  if constexpr (G >= 1 && G <= 12) {
    // Adds SmallSigma0 of the following word to each word of the previous group, the first half of
    // making the words 16 places later. Group 12 is the last whose result is still needed, by
    // group 15.
    m[(G + 3) % 4] = _mm_sha256msg1_epu32(m[(G + 3) % 4], m[cur]);
  }
}

template <int... G>
PELORIN_SHA_TARGET __attribute__((always_inline)) inline void AllGroups(
    __m128i& abef, __m128i& cdgh, __m128i* m, const uint8_t* block, __m128i mask,
    std::integer_sequence<int, G...>) {
  (Group<G>(abef, cdgh, m, block, mask), ...);
}

}  // namespace

PELORIN_SHA_TARGET void sha256_shani::Compress(uint32_t* state, const uint8_t* data,
                                               size_t blocks) {
  // Reverses the bytes within each 32-bit word, as the message is big-endian: bytes 61 62 63 80
  // load as 0x61626380.
  const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The letters name the lanes from the highest down, so state[0] is the A at the right. The round
  // instruction needs ABEF and CDGH; that order is kept across blocks and undone once at the end.
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));         // DCBA
  __m128i cdgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));  // HGFE
  t = _mm_shuffle_epi32(t, 0xB1);                                               // CDAB
  cdgh = _mm_shuffle_epi32(cdgh, 0x1B);                                         // EFGH
  __m128i abef = _mm_alignr_epi8(t, cdgh, 8);                                   // ABEF
  cdgh = _mm_blend_epi16(cdgh, t, 0xF0);                                        // CDGH
  for (; blocks != 0; --blocks, data += 64) {
    const __m128i abef_save = abef;
    const __m128i cdgh_save = cdgh;
    __m128i m[4];
    AllGroups(abef, cdgh, m, data, mask, std::make_integer_sequence<int, 16>());
    abef = _mm_add_epi32(abef, abef_save);
    cdgh = _mm_add_epi32(cdgh, cdgh_save);
  }
  t = _mm_shuffle_epi32(abef, 0x1B);      // FEBA
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);   // DCHG
  abef = _mm_blend_epi16(t, cdgh, 0xF0);  // DCBA
  cdgh = _mm_alignr_epi8(cdgh, t, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abef);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), cdgh);
  ClearVectorRegisters();
}

namespace {
#endif

constexpr THashClass kClass{28, "SHA256", 256, &CreateHash<TDCP_sha256>, &TDCP_sha256::SelfTest};

}  // namespace

const THashClass& TDCP_sha256::StaticClass() { return kClass; }

const THashClass& TDCP_sha256::Class() const { return kClass; }

bool TDCP_sha256::SelfTest() {
  // The first message fits one block. The second has 56 bytes, which with the padding byte and the
  // 8-byte length exceeds 64, so it also covers carrying the state into a second block.
  static constexpr KnownAnswer kAnswers[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  TDCP_sha256 hash;
  return CheckKnownAnswers(hash, kAnswers);
}

void TDCP_sha256::Init() {
#ifdef PELORIN_SHA256_X86
  // Chosen at run time, because only the functions marked with the SHA target may use those
  // instructions.
  if (CpuHasShaNi()) return Start(kInitial, &sha256_shani::Compress, true);
#endif
  Start(kInitial, &CompressPortable);
}

}  // namespace pelorin
