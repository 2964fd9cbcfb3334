// The vector-scheduled SHA-512 compression, included twice by sha512.cpp (no include guard): once
// for AVX2 and once for AVX2 with the AVX-512VL rotations and three-way exclusive or. Before the
// inclusion the includer defines PELORIN_SHA512_TARGET (the target attribute of every function
// here) and PELORIN_SHA512_EVEX (1 for the AVX-512VL forms), and opens a namespace of its own;
// kK and SecureZero come from the includer.
//
// The schedule of a block depends only on its own bytes, not on the chaining state, so the
// schedules of four consecutive blocks are computed together, one block per 64-bit lane, into a
// table of K + W. The rounds run block by block on the scalar units (with BMI2 rotations) and
// read that table. While the rounds of one group of four blocks run, the schedule of the next
// group is computed in small steps among them, so the vector and scalar work overlap; those
// rounds and steps are written out as assembly (SixteenRoundsAsm). The first group of a call
// has no group before it: its schedule is computed ahead of its rounds.

// Row t of a group of up to four blocks: K + W[t] of each block, W[t] of each block, and K[t]
// in every lane (for the written-out schedule steps, filled once per call). Keeping them in one
// row lets a single register reach everything a schedule step reads and writes.
struct ScheduleRow {
  alignas(32) uint64_t kw[4];  // [block]
  __m256i w;
  __m256i k;
};

struct ScheduleGroup {
  ScheduleRow row[80];
};

// The chaining words as separate variables: an array would be kept in memory across the asm
// statements below, which clobber memory.
struct Words {
  uint64_t a0, a1, a2, a3, a4, a5, a6, a7;
};

// Elements between the K + W of one round and the next in a group's rows.
constexpr int kKwStride = sizeof(ScheduleRow) / sizeof(uint64_t);

template <int N>
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE __m256i Rotr(__m256i x) {
#if PELORIN_SHA512_EVEX
  return _mm256_ror_epi64(x, N);
#else
  return _mm256_or_si256(_mm256_srli_epi64(x, N), _mm256_slli_epi64(x, 64 - N));
#endif
}

PELORIN_SHA512_TARGET PELORIN_HASH_INLINE __m256i Xor3(__m256i x, __m256i y, __m256i z) {
#if PELORIN_SHA512_EVEX
  return _mm256_ternarylogic_epi64(x, y, z, 0x96);
#else
  return _mm256_xor_si256(_mm256_xor_si256(x, y), z);
#endif
}

// A rotation by eight bits: a byte shuffle where the rotations of AVX-512VL are missing.
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE __m256i Rotr8(__m256i x) {
#if PELORIN_SHA512_EVEX
  return Rotr<8>(x);
#else
  const __m256i rotate8 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1,
                                           2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
  return _mm256_shuffle_epi8(x, rotate8);
#endif
}

PELORIN_SHA512_TARGET PELORIN_HASH_INLINE __m256i* KwOf(ScheduleRow& row) {
  return reinterpret_cast<__m256i*>(row.kw);
}

// Words 0..15 of up to four blocks (lanes without a block of their own repeat the last one).
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void LoadGroup(ScheduleGroup& group, const uint8_t* data,
                                                         size_t count) {
  const __m256i byteSwap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                                            6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const uint8_t* lane[4];
  for (size_t j = 0; j < 4; ++j) lane[j] = data + 128 * (j < count ? j : count - 1);
  for (int g = 0; g < 4; ++g) {
    __m256i r[4];
    for (int j = 0; j < 4; ++j) {
      r[j] = _mm256_shuffle_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane[j] + 32 * g)), byteSwap);
    }
    // Transpose: word 4g + i of every block into w[4g + i].
    const __m256i t0 = _mm256_unpacklo_epi64(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi64(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi64(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi64(r[2], r[3]);
    group.row[4 * g + 0].w = _mm256_permute2x128_si256(t0, t2, 0x20);
    group.row[4 * g + 1].w = _mm256_permute2x128_si256(t1, t3, 0x20);
    group.row[4 * g + 2].w = _mm256_permute2x128_si256(t0, t2, 0x31);
    group.row[4 * g + 3].w = _mm256_permute2x128_si256(t1, t3, 0x31);
  }
  for (int t = 0; t < 16; ++t) {
    _mm256_store_si256(
        KwOf(group.row[t]),
        _mm256_add_epi64(group.row[t].w, _mm256_set1_epi64x(static_cast<int64_t>(kK[t]))));
  }
}

// K[t] into every lane of rows 16..79 for the written-out schedule steps.
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void FillK(ScheduleGroup& group) {
  for (int t = 16; t < 80; ++t) group.row[t].k = _mm256_set1_epi64x(static_cast<int64_t>(kK[t]));
}

// Schedule word t (16..79) of a group into row = &row[t], and K + W into its K + W (k is K[t]).
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void ScheduleWord(ScheduleRow* row, uint64_t k) {
  const __m256i x15 = row[-15].w;
  const __m256i x2 = row[-2].w;
  const __m256i s0 = Xor3(Rotr<1>(x15), Rotr8(x15), _mm256_srli_epi64(x15, 7));
  const __m256i s1 = Xor3(Rotr<19>(x2), Rotr<61>(x2), _mm256_srli_epi64(x2, 6));
  const __m256i w =
      _mm256_add_epi64(_mm256_add_epi64(row[-16].w, s0), _mm256_add_epi64(row[-7].w, s1));
  row->w = w;
  _mm256_store_si256(KwOf(*row), _mm256_add_epi64(w, _mm256_set1_epi64x(static_cast<int64_t>(k))));
}

// Words 16..79 of a group, computed ahead of its rounds: the first group of a call has no group
// before it whose rounds could compute them.
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void ScheduleGroupAhead(ScheduleGroup& group) {
  for (int t = 16; t < 80; ++t) ScheduleWord(&group.row[t], kK[t]);
}

// Sixteen rounds on the scalar units, written out instruction by instruction: the compiler's
// register allocation of the same rounds moved and spilled chaining words between them. With
// Steps, also four schedule words of the next group (rows next .. next + 3), each spread over
// four rounds, one vector instruction after every fourth scalar one: the vector and scalar
// instructions then issue side by side, where a run of vector instructions holds up the scalar
// ones behind it. v holds a..h of the first of the sixteen rounds as in Round (after sixteen
// rounds the roles are back where they started); kw points at the K + W of the first round.
//
// The round: T1 = h + kw + Ch(e, f, g) + Sigma1(e) is summed in h, the new e is d + T1 (in d),
// and the new a is T1 + Sigma0(a) + Maj(a, b, c) (in h). Ch is (e & f) + (~e & g), the two terms
// sharing no bit; e & f is taken from fc, a copy of f made at the end of the round before
// (where f was e), as and has no three-operand form. Maj is ((a ^ b) & (b ^ c)) ^ b, with
// b ^ c the round before's a ^ b (in bc). That is 22 arithmetic instructions and two copies a
// round, the fewest found for these sums; the new e then waits for e through Sigma1 and two
// additions, which still leaves the arithmetic units, not that chain, to set the pace. Sigma1
// borrows ab (its a ^ b comes later) and Sigma0 borrows fc (its copy comes last). bc and ab
// trade registers every round. 14 general registers in all, so the code also builds where the
// frame pointer is reserved (as it is here, for the aligned stack); the step's vector registers
// are named (ymm11..15), as an asm statement has too few operands to name them all.
// clang-format off
#define PELORIN_SHA512_ROUND(A, B, C, D, E, F, G, H, BC, AB, I, X0, X1, X2, X3, X4, X5) \
  "add 96*" #I "(%[kw]), %[" H "]\n\t"                                                  \
  "and %[" E "], %[fc]\n\t"                                                             \
  "rorx $41, %[" E "], %[t0]\n\t"                                                       \
  "rorx $18, %[" E "], %[" AB "]\n\t"                                                   \
  X0                                                                                    \
  "add %[fc], %[" H "]\n\t"                                                             \
  "andn %[" G "], %[" E "], %[fc]\n\t"                                                  \
  "xor %[" AB "], %[t0]\n\t"                                                            \
  "rorx $14, %[" E "], %[" AB "]\n\t"                                                   \
  X1                                                                                    \
  "add %[fc], %[" H "]\n\t"                                                             \
  "xor %[" AB "], %[t0]\n\t"                                                            \
  "rorx $39, %[" A "], %[fc]\n\t"                                                       \
  "add %[t0], %[" H "]\n\t"                                                             \
  X2                                                                                    \
  "rorx $34, %[" A "], %[t0]\n\t"                                                       \
  "add %[" H "], %[" D "]\n\t"                                                          \
  "mov %[" A "], %[" AB "]\n\t"                                                         \
  "xor %[t0], %[fc]\n\t"                                                                \
  X3                                                                                    \
  "rorx $28, %[" A "], %[t0]\n\t"                                                       \
  "xor %[" B "], %[" AB "]\n\t"                                                         \
  "xor %[t0], %[fc]\n\t"                                                                \
  "and %[" AB "], %[" BC "]\n\t"                                                        \
  X4                                                                                    \
  "add %[fc], %[" H "]\n\t"                                                             \
  "xor %[" B "], %[" BC "]\n\t"                                                         \
  "mov %[" E "], %[fc]\n\t"                                                             \
  X5                                                                                    \
  "add %[" BC "], %[" H "]\n\t"

// The vector instructions of a schedule step: word K of four from next, W = W[-16] + s0(W[-15])
// + W[-7] + s1(W[-2]) into W of the row and K + W into its K + W (ScheduleRow: K + W at byte 0,
// W at byte 32, K at byte 64, 96 bytes a row).
#define PELORIN_SHA512_W0(K) "vmovdqa 96*" #K "-15*96+32(%[next]), %%ymm11\n\t"
#define PELORIN_SHA512_W1(K) "vmovdqa 96*" #K "-2*96+32(%[next]), %%ymm12\n\t"
#define PELORIN_SHA512_W2(K) "vpsrlq $1, %%ymm11, %%ymm13\n\t"
#define PELORIN_SHA512_W3(K) "vpsllq $63, %%ymm11, %%ymm14\n\t"
#define PELORIN_SHA512_W4(K) "vpxor %%ymm14, %%ymm13, %%ymm13\n\t"
#define PELORIN_SHA512_W5(K) "vpshufb %[rotate8], %%ymm11, %%ymm14\n\t"
#define PELORIN_SHA512_W6(K) "vpxor %%ymm14, %%ymm13, %%ymm13\n\t"
#define PELORIN_SHA512_W7(K) "vpsrlq $7, %%ymm11, %%ymm11\n\t"
#define PELORIN_SHA512_W8(K) "vpxor %%ymm11, %%ymm13, %%ymm13\n\t"
#define PELORIN_SHA512_W9(K) "vpsrlq $19, %%ymm12, %%ymm14\n\t"
#define PELORIN_SHA512_W10(K) "vpsllq $45, %%ymm12, %%ymm15\n\t"
#define PELORIN_SHA512_W11(K) "vpxor %%ymm15, %%ymm14, %%ymm14\n\t"
#define PELORIN_SHA512_W12(K) "vpsrlq $61, %%ymm12, %%ymm15\n\t"
#define PELORIN_SHA512_W13(K) "vpxor %%ymm15, %%ymm14, %%ymm14\n\t"
#define PELORIN_SHA512_W14(K) "vpsllq $3, %%ymm12, %%ymm15\n\t"
#define PELORIN_SHA512_W15(K) "vpxor %%ymm15, %%ymm14, %%ymm14\n\t"
#define PELORIN_SHA512_W16(K) "vpsrlq $6, %%ymm12, %%ymm12\n\t"
#define PELORIN_SHA512_W17(K) "vpxor %%ymm12, %%ymm14, %%ymm14\n\t"
#define PELORIN_SHA512_W18(K) "vpaddq 96*" #K "-16*96+32(%[next]), %%ymm13, %%ymm13\n\t"
#define PELORIN_SHA512_W19(K) "vpaddq 96*" #K "-7*96+32(%[next]), %%ymm14, %%ymm14\n\t"
#define PELORIN_SHA512_W20(K) "vpaddq %%ymm14, %%ymm13, %%ymm13\n\t"
#define PELORIN_SHA512_W21(K) "vmovdqa %%ymm13, 96*" #K "+32(%[next])\n\t"
#define PELORIN_SHA512_W22(K) "vpaddq 96*" #K "+64(%[next]), %%ymm13, %%ymm13\n\t"
#define PELORIN_SHA512_W23(K) "vmovdqa %%ymm13, 96*" #K "(%[next])\n\t"

// The rounds of sixteen with their roles (a..h in v, where b ^ c is and a ^ b goes), with and
// without the schedule steps.
#define PELORIN_SHA512_ROUNDS_WITH_STEPS                                                    \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", 0,       \
                       PELORIN_SHA512_W0(0), PELORIN_SHA512_W1(0), PELORIN_SHA512_W2(0),    \
                       PELORIN_SHA512_W3(0), PELORIN_SHA512_W4(0), PELORIN_SHA512_W5(0))    \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", 1,       \
                       PELORIN_SHA512_W6(0), PELORIN_SHA512_W7(0), PELORIN_SHA512_W8(0),    \
                       PELORIN_SHA512_W9(0), PELORIN_SHA512_W10(0), PELORIN_SHA512_W11(0))  \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", 2,       \
                       PELORIN_SHA512_W12(0), PELORIN_SHA512_W13(0), PELORIN_SHA512_W14(0), \
                       PELORIN_SHA512_W15(0), PELORIN_SHA512_W16(0), PELORIN_SHA512_W17(0)) \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", 3,       \
                       PELORIN_SHA512_W18(0), PELORIN_SHA512_W19(0), PELORIN_SHA512_W20(0), \
                       PELORIN_SHA512_W21(0), PELORIN_SHA512_W22(0), PELORIN_SHA512_W23(0)) \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", 4,       \
                       PELORIN_SHA512_W0(1), PELORIN_SHA512_W1(1), PELORIN_SHA512_W2(1),    \
                       PELORIN_SHA512_W3(1), PELORIN_SHA512_W4(1), PELORIN_SHA512_W5(1))    \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", 5,       \
                       PELORIN_SHA512_W6(1), PELORIN_SHA512_W7(1), PELORIN_SHA512_W8(1),    \
                       PELORIN_SHA512_W9(1), PELORIN_SHA512_W10(1), PELORIN_SHA512_W11(1))  \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", 6,       \
                       PELORIN_SHA512_W12(1), PELORIN_SHA512_W13(1), PELORIN_SHA512_W14(1), \
                       PELORIN_SHA512_W15(1), PELORIN_SHA512_W16(1), PELORIN_SHA512_W17(1)) \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", 7,       \
                       PELORIN_SHA512_W18(1), PELORIN_SHA512_W19(1), PELORIN_SHA512_W20(1), \
                       PELORIN_SHA512_W21(1), PELORIN_SHA512_W22(1), PELORIN_SHA512_W23(1)) \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", 8,       \
                       PELORIN_SHA512_W0(2), PELORIN_SHA512_W1(2), PELORIN_SHA512_W2(2),    \
                       PELORIN_SHA512_W3(2), PELORIN_SHA512_W4(2), PELORIN_SHA512_W5(2))    \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", 9,       \
                       PELORIN_SHA512_W6(2), PELORIN_SHA512_W7(2), PELORIN_SHA512_W8(2),    \
                       PELORIN_SHA512_W9(2), PELORIN_SHA512_W10(2), PELORIN_SHA512_W11(2))  \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", 10,      \
                       PELORIN_SHA512_W12(2), PELORIN_SHA512_W13(2), PELORIN_SHA512_W14(2), \
                       PELORIN_SHA512_W15(2), PELORIN_SHA512_W16(2), PELORIN_SHA512_W17(2)) \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", 11,      \
                       PELORIN_SHA512_W18(2), PELORIN_SHA512_W19(2), PELORIN_SHA512_W20(2), \
                       PELORIN_SHA512_W21(2), PELORIN_SHA512_W22(2), PELORIN_SHA512_W23(2)) \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", 12,      \
                       PELORIN_SHA512_W0(3), PELORIN_SHA512_W1(3), PELORIN_SHA512_W2(3),    \
                       PELORIN_SHA512_W3(3), PELORIN_SHA512_W4(3), PELORIN_SHA512_W5(3))    \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", 13,      \
                       PELORIN_SHA512_W6(3), PELORIN_SHA512_W7(3), PELORIN_SHA512_W8(3),    \
                       PELORIN_SHA512_W9(3), PELORIN_SHA512_W10(3), PELORIN_SHA512_W11(3))  \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", 14,      \
                       PELORIN_SHA512_W12(3), PELORIN_SHA512_W13(3), PELORIN_SHA512_W14(3), \
                       PELORIN_SHA512_W15(3), PELORIN_SHA512_W16(3), PELORIN_SHA512_W17(3)) \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", 15,      \
                       PELORIN_SHA512_W18(3), PELORIN_SHA512_W19(3), PELORIN_SHA512_W20(3), \
                       PELORIN_SHA512_W21(3), PELORIN_SHA512_W22(3), PELORIN_SHA512_W23(3))

#define PELORIN_SHA512_ROUNDS                                                          \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", 0,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", 1,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", 2,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", 3,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", 4,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", 5,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", 6,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", 7,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", 8,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", 9,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", 10, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", 11, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", 12, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", 13, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", 14, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", 15, \
                       "", "", "", "", "", "")
// clang-format on

#define PELORIN_SHA512_STATE_OPERANDS                                                   \
  [v0] "+r"(v.a0), [v1] "+r"(v.a1), [v2] "+r"(v.a2), [v3] "+r"(v.a3), [v4] "+r"(v.a4),  \
      [v5] "+r"(v.a5), [v6] "+r"(v.a6), [v7] "+r"(v.a7), [bc] "+r"(bc), [ab] "=&r"(ab), \
      [fc] "+r"(fc), [t0] "=&r"(t0)

template <bool Steps>
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void SixteenRoundsAsm(Words& v, uint64_t& bc,
                                                                uint64_t& fc, const uint64_t* kw,
                                                                ScheduleRow* next) {
  static_assert(sizeof(ScheduleRow) == 96 && offsetof(ScheduleRow, w) == 32 &&
                offsetof(ScheduleRow, k) == 64);
  uint64_t ab;
  uint64_t t0;
  if constexpr (Steps) {
    const __m256i rotate8 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8,
                                             1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
    asm(PELORIN_SHA512_ROUNDS_WITH_STEPS:PELORIN_SHA512_STATE_OPERANDS
        : [kw] "r"(kw), [next] "r"(next), [rotate8] "x"(rotate8)
        : "cc", "memory", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
  } else {
    (void)next;
    asm(PELORIN_SHA512_ROUNDS:PELORIN_SHA512_STATE_OPERANDS : [kw] "r"(kw) : "cc", "memory");
  }
}

#undef PELORIN_SHA512_STATE_OPERANDS
#undef PELORIN_SHA512_ROUNDS
#undef PELORIN_SHA512_ROUNDS_WITH_STEPS
#undef PELORIN_SHA512_W0
#undef PELORIN_SHA512_W1
#undef PELORIN_SHA512_W2
#undef PELORIN_SHA512_W3
#undef PELORIN_SHA512_W4
#undef PELORIN_SHA512_W5
#undef PELORIN_SHA512_W6
#undef PELORIN_SHA512_W7
#undef PELORIN_SHA512_W8
#undef PELORIN_SHA512_W9
#undef PELORIN_SHA512_W10
#undef PELORIN_SHA512_W11
#undef PELORIN_SHA512_W12
#undef PELORIN_SHA512_W13
#undef PELORIN_SHA512_W14
#undef PELORIN_SHA512_W15
#undef PELORIN_SHA512_W16
#undef PELORIN_SHA512_W17
#undef PELORIN_SHA512_W18
#undef PELORIN_SHA512_W19
#undef PELORIN_SHA512_W20
#undef PELORIN_SHA512_W21
#undef PELORIN_SHA512_W22
#undef PELORIN_SHA512_W23
#undef PELORIN_SHA512_ROUND

// The rounds of one block, reading column kw of a table, sixteen at a time in a loop (the code
// of all eighty, unrolled, is large enough to crowd the decoded-instruction cache of a core
// shared with another thread). With Next, the first 64 rounds also compute words first ..
// first + 15 of the group next, four in every sixteen rounds.
template <bool Next>
PELORIN_SHA512_TARGET void BlockRounds(uint64_t* state, const uint64_t* kw, ScheduleGroup* next,
                                       int first) {
  Words w{state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
  uint64_t bc = w.a1 ^ w.a2;
  uint64_t fc = w.a5;
  int part = 0;
  if constexpr (Next) {
#pragma GCC unroll 1
    for (; part < 4; ++part) {
      SixteenRoundsAsm<true>(w, bc, fc, kw + 16 * kKwStride * part, &next->row[first + 4 * part]);
    }
  }
#pragma GCC unroll 1
  for (; part < 5; ++part) SixteenRoundsAsm<false>(w, bc, fc, kw + 16 * kKwStride * part, nullptr);
  state[0] += w.a0;
  state[1] += w.a1;
  state[2] += w.a2;
  state[3] += w.a3;
  state[4] += w.a4;
  state[5] += w.a5;
  state[6] += w.a6;
  state[7] += w.a7;
}

PELORIN_SHA512_TARGET void Compress(uint64_t* state, const uint8_t* data, size_t blocks) {
  ScheduleGroup groups[2];
  if (blocks > 4) {
    FillK(groups[0]);
    FillK(groups[1]);
  }
  int current = 0;
  LoadGroup(groups[current], data, blocks < 4 ? blocks : 4);
  ScheduleGroupAhead(groups[current]);
  bool usedBoth = false;
  while (blocks != 0) {
    const size_t count = blocks < 4 ? blocks : 4;
    ScheduleGroup* group = &groups[current];
    // Only a full group can be followed by another one.
    ScheduleGroup* next = nullptr;
    if (count == 4 && blocks > 4) {
      next = &groups[current ^ 1];
      usedBoth = true;
      LoadGroup(*next, data + 4 * 128, blocks - 4 < 4 ? blocks - 4 : 4);
    }
    for (size_t j = 0; j < count; ++j) {
      const uint64_t* kw = &group->row[0].kw[j];
      if (next != nullptr) {
        BlockRounds<true>(state, kw, next, 16 + 16 * static_cast<int>(j));
      } else {
        BlockRounds<false>(state, kw, nullptr, 0);
      }
    }
    current ^= 1;
    data += 128 * count;
    blocks -= count;
  }
  SecureZero(groups, usedBoth ? sizeof(groups) : sizeof(groups[0]));
}
