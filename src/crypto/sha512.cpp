#include "crypto/sha512.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "crypto/cpu_features.h"
#include "crypto/hash_internal.h"
#include "crypto/hash_kernels.h"
#include "crypto/secure_wipe.h"
#include "crypto/vector_registers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PELORIN_SHA512_X86 1
#endif

namespace pelorin {
namespace {

using namespace hash_internal;

constexpr uint64_t kInitial384[8] = {0xCBBB9D5DC1059ED8, 0x629A292A367CD507, 0x9159015A3070DD17,
                                     0x152FECD8F70E5939, 0x67332667FFC00B31, 0x8EB44A8768581511,
                                     0xDB0C2E0D64F98FA7, 0x47B5481DBEFA4FA4};

constexpr uint64_t kInitial512[8] = {0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B,
                                     0xA54FF53A5F1D36F1, 0x510E527FADE682D1, 0x9B05688C2B3E6C1F,
                                     0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179};

alignas(64) constexpr uint64_t kK[80] = {
    0x428A2F98D728AE22, 0x7137449123EF65CD, 0xB5C0FBCFEC4D3B2F, 0xE9B5DBA58189DBBC,
    0x3956C25BF348B538, 0x59F111F1B605D019, 0x923F82A4AF194F9B, 0xAB1C5ED5DA6D8118,
    0xD807AA98A3030242, 0x12835B0145706FBE, 0x243185BE4EE4B28C, 0x550C7DC3D5FFB4E2,
    0x72BE5D74F27B896F, 0x80DEB1FE3B1696B1, 0x9BDC06A725C71235, 0xC19BF174CF692694,
    0xE49B69C19EF14AD2, 0xEFBE4786384F25E3, 0x0FC19DC68B8CD5B5, 0x240CA1CC77AC9C65,
    0x2DE92C6F592B0275, 0x4A7484AA6EA6E483, 0x5CB0A9DCBD41FBD4, 0x76F988DA831153B5,
    0x983E5152EE66DFAB, 0xA831C66D2DB43210, 0xB00327C898FB213F, 0xBF597FC7BEEF0EE4,
    0xC6E00BF33DA88FC2, 0xD5A79147930AA725, 0x06CA6351E003826F, 0x142929670A0E6E70,
    0x27B70A8546D22FFC, 0x2E1B21385C26C926, 0x4D2C6DFC5AC42AED, 0x53380D139D95B3DF,
    0x650A73548BAF63DE, 0x766A0ABB3C77B2A8, 0x81C2C92E47EDAEE6, 0x92722C851482353B,
    0xA2BFE8A14CF10364, 0xA81A664BBC423001, 0xC24B8B70D0F89791, 0xC76C51A30654BE30,
    0xD192E819D6EF5218, 0xD69906245565A910, 0xF40E35855771202A, 0x106AA07032BBD1B8,
    0x19A4C116B8D2D0C8, 0x1E376C085141AB53, 0x2748774CDF8EEB99, 0x34B0BCB5E19B48A8,
    0x391C0CB3C5C95A63, 0x4ED8AA4AE3418ACB, 0x5B9CCA4F7763E373, 0x682E6FF3D6B2B8A3,
    0x748F82EE5DEFB2FC, 0x78A5636F43172F60, 0x84C87814A1F0AB72, 0x8CC702081A6439EC,
    0x90BEFFFA23631E28, 0xA4506CEBDE82BDE9, 0xBEF9A3F7B2C67915, 0xC67178F2E372532B,
    0xCA273ECEEA26619C, 0xD186B8C721C0C207, 0xEADA7DD6CDE0EB1E, 0xF57D4F7FEE6ED178,
    0x06F067AA72176FBA, 0x0A637DC5A2C898A6, 0x113F9804BEF90DAE, 0x1B710B35131C471B,
    0x28DB77F523047D84, 0x32CAAB7B40C72493, 0x3C9EBE0A15C9BEBC, 0x431D67C49C100D4C,
    0x4CC5D4BECB3E42B6, 0x597F299CFC657E2A, 0x5FCB6FAB3AD6FAEC, 0x6C44198C4A475817};

PELORIN_HASH_INLINE uint64_t BigSigma0(uint64_t x) noexcept {
  return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39);
}
PELORIN_HASH_INLINE uint64_t BigSigma1(uint64_t x) noexcept {
  return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41);
}
PELORIN_HASH_INLINE uint64_t SmallSigma0(uint64_t x) noexcept {
  return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7);
}
PELORIN_HASH_INLINE uint64_t SmallSigma1(uint64_t x) noexcept {
  return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6);
}

// Keeps the compiler from regrouping the sum that made x: the order of the additions below sets
// the length of the dependency chains, which the compiler does not weigh.
PELORIN_HASH_INLINE void KeepGrouping(uint64_t& x) noexcept { asm("" : "+r"(x)); }

// Round I of 80 given kw = K[I] + W[I]. The roles a..h rotate through v[] by one place per
// round, so no value moves between registers. bc carries b ^ c from one round to the next (it
// is the previous round's a ^ b).
//
// The new e is d + T1 with T1 = h + kw + Ch(e, f, g) + Sigma1(e), and the new a is T1 + Sigma0(a)
// + Maj(a, b, c). Both sums are grouped so that what this round's e and a give comes last: the
// words known a round early (d, h, kw; b & c) are added first, then Ch, and Sigma1(e) last, so
// that one round's e waits for the last one's only through Sigma1 and one addition (four steps
// instead of five). The new a is taken from the new e as e' - d + Sigma0(a) + Maj, with Maj as
// (a & (b ^ c)) + (b & c) (the two terms share no bit), so that a waits for the last a only
// through Sigma0 and one addition as well. Ch(e, f, g) is (e & f) + (~e & g) in the same way.
// The vector-scheduled compression writes out a round of its own as assembly: there the
// arithmetic units, not these chains, set the pace, so it takes the sums with fewer instructions.
template <int I>
PELORIN_HASH_INLINE void Round(uint64_t* v, uint64_t& bc, uint64_t kw) noexcept {
  constexpr int r = I % 8;
  const uint64_t a = v[(8 - r) & 7];
  const uint64_t b = v[(9 - r) & 7];
  const uint64_t c = v[(10 - r) & 7];
  uint64_t& d = v[(11 - r) & 7];
  const uint64_t e = v[(12 - r) & 7];
  const uint64_t f = v[(13 - r) & 7];
  const uint64_t g = v[(14 - r) & 7];
  uint64_t& h = v[(15 - r) & 7];
  uint64_t early = (b & c) - d;
  KeepGrouping(early);
  uint64_t x = d + (h + kw);
  KeepGrouping(x);
  x += (g & ~e);
  x += (f & e);
  KeepGrouping(x);
  d = x + BigSigma1(e);
  uint64_t y = d + early;
  y += a & bc;
  KeepGrouping(y);
  bc = a ^ b;
  h = y + BigSigma0(a);
}

// ---- Portable compression ----------------------------------------------------------------

// Round I computing its schedule word on the way; w is a rolling window of 16 words.
template <int I>
PELORIN_HASH_INLINE void ScheduleAndRound(uint64_t* v, uint64_t* w, uint64_t& bc,
                                          const uint8_t* block) noexcept {
  uint64_t word;
  if constexpr (I < 16) {
    word = w[I] = LoadBe64(block + 8 * I);
  } else {
    word = w[I & 15] +=
        SmallSigma1(w[(I - 2) & 15]) + w[(I - 7) & 15] + SmallSigma0(w[(I - 15) & 15]);
  }
  Round<I>(v, bc, kK[I] + word);
}

template <int... I>
PELORIN_HASH_INLINE void PortableRounds(uint64_t* v, uint64_t* w, const uint8_t* block,
                                        std::integer_sequence<int, I...>) noexcept {
  uint64_t bc = v[1] ^ v[2];
  (ScheduleAndRound<I>(v, w, bc, block), ...);
}

void CompressPortable(uint64_t* state, const uint8_t* data, size_t blocks) {
  uint64_t w[16];
  for (; blocks != 0; --blocks, data += 128) {
    uint64_t v[8];
    std::memcpy(v, state, sizeof(v));
    PortableRounds(v, w, data, std::make_integer_sequence<int, 80>());
    for (int i = 0; i < 8; ++i) state[i] += v[i];
  }
  SecureZero(w, sizeof(w));
}

// ---- Vector message schedule ----------------------------------------------------------------

#ifdef PELORIN_SHA512_X86
}  // namespace

namespace sha512_avx2 {
#define PELORIN_SHA512_TARGET __attribute__((target("avx2,bmi,bmi2")))
#define PELORIN_SHA512_EVEX 0
#include "crypto/sha512_vector_kernel.h"
#undef PELORIN_SHA512_EVEX
#undef PELORIN_SHA512_TARGET
}  // namespace sha512_avx2

namespace sha512_avx512 {
#define PELORIN_SHA512_TARGET __attribute__((target("avx2,bmi,bmi2,avx512f,avx512vl")))
#define PELORIN_SHA512_EVEX 1
#include "crypto/sha512_vector_kernel.h"
#undef PELORIN_SHA512_EVEX
#undef PELORIN_SHA512_TARGET
}  // namespace sha512_avx512

namespace {

// The AVX2 code also uses BMI and BMI2, which every processor with AVX2 so far has; checked
// anyway.
bool UseAvx2() noexcept {
  return CpuHasAvx2() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
#endif

constexpr THashClass kClass384{29, "SHA384", 384, &CreateHash<TDCP_sha384>, &TDCP_sha384::SelfTest};
constexpr THashClass kClass512{30, "SHA512", 512, &CreateHash<TDCP_sha512>, &TDCP_sha512::SelfTest};

// The 896-bit message of the second SHA-384/SHA-512 example of FIPS 180-2.
constexpr std::string_view kTwoBlockMessage =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
    "qrsmnopqrstnopqrstu";

}  // namespace

// ---- Common part ---------------------------------------------------------------------------

void TDCP_sha512base::Start(const uint64_t (&initial)[8]) {
  avx512_ = false;
#ifdef PELORIN_SHA512_X86
  if (UseAvx2()) {
    avx512_ = CpuHasAvx512Vl();
    return TMerkleDamgardHash::Start(
        initial, avx512_ ? &sha512_avx512::Compress : &sha512_avx2::Compress, true);
  }
#endif
  TMerkleDamgardHash::Start(initial, &CompressPortable);
}

// ---- SHA-384 -------------------------------------------------------------------------------

const THashClass& TDCP_sha384::StaticClass() { return kClass384; }

const THashClass& TDCP_sha384::Class() const { return kClass384; }

bool TDCP_sha384::SelfTest() {
  static constexpr KnownAnswer kAnswers[] = {
      {"abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134"
       "c825a7"},
      {kTwoBlockMessage,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91"
       "746039"},
  };
  TDCP_sha384 hash;
  return CheckKnownAnswers(hash, kAnswers);
}

void TDCP_sha384::Init() { Start(kInitial384); }

// ---- SHA-512 -------------------------------------------------------------------------------

const THashClass& TDCP_sha512::StaticClass() { return kClass512; }

const THashClass& TDCP_sha512::Class() const { return kClass512; }

bool TDCP_sha512::SelfTest() {
  static constexpr KnownAnswer kAnswers[] = {
      {"abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3"
       "feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {kTwoBlockMessage,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4"
       "b5433ac7d329eeb6dd26545e96e55b874be909"},
  };
  TDCP_sha512 hash;
  return CheckKnownAnswers(hash, kAnswers);
}

void TDCP_sha512::Init() { Start(kInitial512); }

}  // namespace pelorin
