// The vector-scheduled SHA-512 compression, included twice by sha512.cpp (no include guard): once
// for AVX2 and once for AVX2 with the AVX-512VL rotations and three-way exclusive or. Before the
// inclusion the includer defines PELORIN_SHA512_TARGET (the target attribute of every function
// here) and PELORIN_SHA512_EVEX (1 for the AVX-512VL forms), and opens the namespace of the
// variant's Compress (hash_kernels.h); the helpers stay in an unnamed namespace inside it. kK and
// SecureZero come from the includer.
//
// The schedule of a block depends only on its own bytes, not on the chaining state, so the
// schedules of four consecutive blocks are computed together, one block per 64-bit lane, into a
// table of K + W. The rounds run block by block on the scalar units (with BMI2 rotations) and
// read that table. While the rounds of one group of four blocks run, the schedule of the next
// group is computed in small steps among them, so the vector and scalar work overlap; those
// rounds and steps are written out as assembly (SixteenRoundsAsm). The first group of a call
// has no group before it: its schedule is computed ahead of its rounds. Calls of fewer blocks
// than pay that back (kGroupFrom) run block by block instead, each block's schedule computed
// among its own rounds (BlockAlone).

namespace {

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

// Words 16..79 of a group, computed ahead of its rounds: the first group of a call has no group
// before it whose rounds could compute them. The last two words, which the next word waits
// for, stay in registers; read back from the rows, each word would also wait for a store to
// reach the load.
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void ScheduleGroupAhead(ScheduleGroup& group) {
  __m256i before2 = group.row[14].w;
  __m256i before1 = group.row[15].w;
  for (int t = 16; t < 80; ++t) {
    const __m256i x15 = group.row[t - 15].w;
    const __m256i s0 = Xor3(Rotr<1>(x15), Rotr8(x15), _mm256_srli_epi64(x15, 7));
    const __m256i s1 = Xor3(Rotr<19>(before2), Rotr<61>(before2), _mm256_srli_epi64(before2, 6));
    const __m256i w = _mm256_add_epi64(_mm256_add_epi64(group.row[t - 16].w, s0),
                                       _mm256_add_epi64(group.row[t - 7].w, s1));
    group.row[t].w = w;
    _mm256_store_si256(KwOf(group.row[t]),
                       _mm256_add_epi64(w, _mm256_set1_epi64x(static_cast<int64_t>(kK[t]))));
    before2 = before1;
    before1 = w;
  }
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
#define PELORIN_SHA512_ROUND(A, B, C, D, E, F, G, H, BC, AB, S, I, X0, X1, X2, X3, X4, X5) \
  "add " S "*" #I "(%[kw]), %[" H "]\n\t"                                                  \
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

// The vector instructions of an update of the one-block schedule, two words a step: words
// t + 16 and t + 17 from the window of words t .. t + 15 (two a register, xa holding t and t + 1)
// into xa, and K + W of both into the ring of sixteen K + W (the slots of t and t + 1, whose
// rounds have read them before the last instruction stores). s0 takes words t + 1 and t + 2,
// W[-7] words t + 9 and t + 10, both from two neighbouring registers; s1 takes t + 14 and t + 15,
// one register (xh). Twelve parts, spread over the two rounds of t and t + 1.
#define PELORIN_SHA512_U0(XA, XB, XE, XF, XH, P)        \
  "vpalignr $8, " XA ", " XB ", %%xmm8\n\t"         \
  "vpalignr $8, " XE ", " XF ", %%xmm9\n\t"
#define PELORIN_SHA512_U1(XA, XB, XE, XF, XH, P)        \
  "vpaddq %%xmm9, " XA ", " XA "\n\t"              \
  "vpsrlq $1, %%xmm8, %%xmm9\n\t"
#define PELORIN_SHA512_U2(XA, XB, XE, XF, XH, P)        \
  "vpsllq $63, %%xmm8, %%xmm10\n\t"                        \
  "vpxor %%xmm10, %%xmm9, %%xmm9\n\t"
#define PELORIN_SHA512_U3(XA, XB, XE, XF, XH, P)        \
  "vpshufb %%xmm11, %%xmm8, %%xmm10\n\t"                \
  "vpxor %%xmm10, %%xmm9, %%xmm9\n\t"
#define PELORIN_SHA512_U4(XA, XB, XE, XF, XH, P)        \
  "vpsrlq $7, %%xmm8, %%xmm8\n\t"                         \
  "vpxor %%xmm8, %%xmm9, %%xmm9\n\t"
#define PELORIN_SHA512_U5(XA, XB, XE, XF, XH, P)        \
  "vpaddq %%xmm9, " XA ", " XA "\n\t"              \
  "vpsrlq $19, " XH ", %%xmm8\n\t"
#define PELORIN_SHA512_U6(XA, XB, XE, XF, XH, P)        \
  "vpsllq $45, " XH ", %%xmm9\n\t"                    \
  "vpxor %%xmm9, %%xmm8, %%xmm8\n\t"
#define PELORIN_SHA512_U7(XA, XB, XE, XF, XH, P)        \
  "vpsrlq $61, " XH ", %%xmm9\n\t"                    \
  "vpxor %%xmm9, %%xmm8, %%xmm8\n\t"
#define PELORIN_SHA512_U8(XA, XB, XE, XF, XH, P)        \
  "vpsllq $3, " XH ", %%xmm9\n\t"                     \
  "vpxor %%xmm9, %%xmm8, %%xmm8\n\t"
#define PELORIN_SHA512_U9(XA, XB, XE, XF, XH, P)        \
  "vpsrlq $6, " XH ", %%xmm9\n\t"                     \
  "vpxor %%xmm9, %%xmm8, %%xmm8\n\t"
#define PELORIN_SHA512_U10(XA, XB, XE, XF, XH, P)       \
  "vpaddq %%xmm8, " XA ", " XA "\n\t"              \
  "vpaddq 16*" #P "(%[k]), " XA ", %%xmm8\n\t"
#define PELORIN_SHA512_U11(XA, XB, XE, XF, XH, P)       \
  "vmovdqa %%xmm8, 16*" #P "(%[kw])\n\t"

// The rounds of sixteen with their roles (a..h in v, where b ^ c is and a ^ b goes), with and
// without the schedule steps.
#define PELORIN_SHA512_ROUNDS_WITH_STEPS                                                    \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", "96", 0,       \
                       PELORIN_SHA512_W0(0), PELORIN_SHA512_W1(0), PELORIN_SHA512_W2(0),    \
                       PELORIN_SHA512_W3(0), PELORIN_SHA512_W4(0), PELORIN_SHA512_W5(0))    \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", "96", 1,       \
                       PELORIN_SHA512_W6(0), PELORIN_SHA512_W7(0), PELORIN_SHA512_W8(0),    \
                       PELORIN_SHA512_W9(0), PELORIN_SHA512_W10(0), PELORIN_SHA512_W11(0))  \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", "96", 2,       \
                       PELORIN_SHA512_W12(0), PELORIN_SHA512_W13(0), PELORIN_SHA512_W14(0), \
                       PELORIN_SHA512_W15(0), PELORIN_SHA512_W16(0), PELORIN_SHA512_W17(0)) \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", "96", 3,       \
                       PELORIN_SHA512_W18(0), PELORIN_SHA512_W19(0), PELORIN_SHA512_W20(0), \
                       PELORIN_SHA512_W21(0), PELORIN_SHA512_W22(0), PELORIN_SHA512_W23(0)) \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", "96", 4,       \
                       PELORIN_SHA512_W0(1), PELORIN_SHA512_W1(1), PELORIN_SHA512_W2(1),    \
                       PELORIN_SHA512_W3(1), PELORIN_SHA512_W4(1), PELORIN_SHA512_W5(1))    \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", "96", 5,       \
                       PELORIN_SHA512_W6(1), PELORIN_SHA512_W7(1), PELORIN_SHA512_W8(1),    \
                       PELORIN_SHA512_W9(1), PELORIN_SHA512_W10(1), PELORIN_SHA512_W11(1))  \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", "96", 6,       \
                       PELORIN_SHA512_W12(1), PELORIN_SHA512_W13(1), PELORIN_SHA512_W14(1), \
                       PELORIN_SHA512_W15(1), PELORIN_SHA512_W16(1), PELORIN_SHA512_W17(1)) \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", "96", 7,       \
                       PELORIN_SHA512_W18(1), PELORIN_SHA512_W19(1), PELORIN_SHA512_W20(1), \
                       PELORIN_SHA512_W21(1), PELORIN_SHA512_W22(1), PELORIN_SHA512_W23(1)) \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", "96", 8,       \
                       PELORIN_SHA512_W0(2), PELORIN_SHA512_W1(2), PELORIN_SHA512_W2(2),    \
                       PELORIN_SHA512_W3(2), PELORIN_SHA512_W4(2), PELORIN_SHA512_W5(2))    \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", "96", 9,       \
                       PELORIN_SHA512_W6(2), PELORIN_SHA512_W7(2), PELORIN_SHA512_W8(2),    \
                       PELORIN_SHA512_W9(2), PELORIN_SHA512_W10(2), PELORIN_SHA512_W11(2))  \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", "96", 10,      \
                       PELORIN_SHA512_W12(2), PELORIN_SHA512_W13(2), PELORIN_SHA512_W14(2), \
                       PELORIN_SHA512_W15(2), PELORIN_SHA512_W16(2), PELORIN_SHA512_W17(2)) \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", "96", 11,      \
                       PELORIN_SHA512_W18(2), PELORIN_SHA512_W19(2), PELORIN_SHA512_W20(2), \
                       PELORIN_SHA512_W21(2), PELORIN_SHA512_W22(2), PELORIN_SHA512_W23(2)) \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", "96", 12,      \
                       PELORIN_SHA512_W0(3), PELORIN_SHA512_W1(3), PELORIN_SHA512_W2(3),    \
                       PELORIN_SHA512_W3(3), PELORIN_SHA512_W4(3), PELORIN_SHA512_W5(3))    \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", "96", 13,      \
                       PELORIN_SHA512_W6(3), PELORIN_SHA512_W7(3), PELORIN_SHA512_W8(3),    \
                       PELORIN_SHA512_W9(3), PELORIN_SHA512_W10(3), PELORIN_SHA512_W11(3))  \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", "96", 14,      \
                       PELORIN_SHA512_W12(3), PELORIN_SHA512_W13(3), PELORIN_SHA512_W14(3), \
                       PELORIN_SHA512_W15(3), PELORIN_SHA512_W16(3), PELORIN_SHA512_W17(3)) \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", "96", 15,      \
                       PELORIN_SHA512_W18(3), PELORIN_SHA512_W19(3), PELORIN_SHA512_W20(3), \
                       PELORIN_SHA512_W21(3), PELORIN_SHA512_W22(3), PELORIN_SHA512_W23(3))

#define PELORIN_SHA512_ROUNDS(S)                                                         \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", S, 0,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", S, 1,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", S, 2,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", S, 3,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", S, 4,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", S, 5,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", S, 6,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", S, 7,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", S, 8,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", S, 9,  \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", S, 10, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", S, 11, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", S, 12, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", S, 13, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", S, 14, \
                       "", "", "", "", "", "")                                         \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", S, 15, \
                       "", "", "", "", "", "")

#define PELORIN_SHA512_ROUNDS_WITH_UPDATES                                                      \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", "8", 0,      \
                       PELORIN_SHA512_U0("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U1("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U2("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U3("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U4("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U5("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0))  \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", "8", 1,      \
                       PELORIN_SHA512_U6("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U7("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U8("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U9("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0),  \
                       PELORIN_SHA512_U10("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0), \
                       PELORIN_SHA512_U11("%%xmm0", "%%xmm1", "%%xmm4", "%%xmm5", "%%xmm7", 0)) \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", "8", 2,      \
                       PELORIN_SHA512_U0("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U1("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U2("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U3("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U4("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U5("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1))  \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", "8", 3,      \
                       PELORIN_SHA512_U6("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U7("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U8("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U9("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1),  \
                       PELORIN_SHA512_U10("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1), \
                       PELORIN_SHA512_U11("%%xmm1", "%%xmm2", "%%xmm5", "%%xmm6", "%%xmm0", 1)) \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", "8", 4,      \
                       PELORIN_SHA512_U0("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U1("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U2("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U3("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U4("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U5("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2))  \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", "8", 5,      \
                       PELORIN_SHA512_U6("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U7("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U8("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U9("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2),  \
                       PELORIN_SHA512_U10("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2), \
                       PELORIN_SHA512_U11("%%xmm2", "%%xmm3", "%%xmm6", "%%xmm7", "%%xmm1", 2)) \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", "8", 6,      \
                       PELORIN_SHA512_U0("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U1("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U2("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U3("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U4("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U5("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3))  \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", "8", 7,      \
                       PELORIN_SHA512_U6("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U7("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U8("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U9("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3),  \
                       PELORIN_SHA512_U10("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3), \
                       PELORIN_SHA512_U11("%%xmm3", "%%xmm4", "%%xmm7", "%%xmm0", "%%xmm2", 3)) \
  PELORIN_SHA512_ROUND("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "bc", "ab", "8", 8,      \
                       PELORIN_SHA512_U0("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U1("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U2("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U3("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U4("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U5("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4))  \
  PELORIN_SHA512_ROUND("v7", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "ab", "bc", "8", 9,      \
                       PELORIN_SHA512_U6("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U7("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U8("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U9("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4),  \
                       PELORIN_SHA512_U10("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4), \
                       PELORIN_SHA512_U11("%%xmm4", "%%xmm5", "%%xmm0", "%%xmm1", "%%xmm3", 4)) \
  PELORIN_SHA512_ROUND("v6", "v7", "v0", "v1", "v2", "v3", "v4", "v5", "bc", "ab", "8", 10,     \
                       PELORIN_SHA512_U0("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U1("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U2("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U3("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U4("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U5("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5))  \
  PELORIN_SHA512_ROUND("v5", "v6", "v7", "v0", "v1", "v2", "v3", "v4", "ab", "bc", "8", 11,     \
                       PELORIN_SHA512_U6("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U7("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U8("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U9("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5),  \
                       PELORIN_SHA512_U10("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5), \
                       PELORIN_SHA512_U11("%%xmm5", "%%xmm6", "%%xmm1", "%%xmm2", "%%xmm4", 5)) \
  PELORIN_SHA512_ROUND("v4", "v5", "v6", "v7", "v0", "v1", "v2", "v3", "bc", "ab", "8", 12,     \
                       PELORIN_SHA512_U0("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U1("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U2("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U3("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U4("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U5("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6))  \
  PELORIN_SHA512_ROUND("v3", "v4", "v5", "v6", "v7", "v0", "v1", "v2", "ab", "bc", "8", 13,     \
                       PELORIN_SHA512_U6("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U7("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U8("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U9("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6),  \
                       PELORIN_SHA512_U10("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6), \
                       PELORIN_SHA512_U11("%%xmm6", "%%xmm7", "%%xmm2", "%%xmm3", "%%xmm5", 6)) \
  PELORIN_SHA512_ROUND("v2", "v3", "v4", "v5", "v6", "v7", "v0", "v1", "bc", "ab", "8", 14,     \
                       PELORIN_SHA512_U0("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U1("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U2("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U3("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U4("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U5("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7))  \
  PELORIN_SHA512_ROUND("v1", "v2", "v3", "v4", "v5", "v6", "v7", "v0", "ab", "bc", "8", 15,     \
                       PELORIN_SHA512_U6("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U7("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U8("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U9("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7),  \
                       PELORIN_SHA512_U10("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7), \
                       PELORIN_SHA512_U11("%%xmm7", "%%xmm0", "%%xmm3", "%%xmm4", "%%xmm6", 7))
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
    asm(PELORIN_SHA512_ROUNDS("96")
        : PELORIN_SHA512_STATE_OPERANDS
        : [kw] "r"(kw)
        : "cc", "memory");
  }
}

// One block on its own, its schedule computed among its rounds: two words a step in 128-bit
// registers, a window of sixteen words in x0..x7, and K + W of the sixteen rounds ahead in a
// ring on the stack. Calls of a few blocks take this way (the last block of every message among
// them): the four-block schedule would compute and wipe a group of four for them, several
// times the cost of their rounds.
PELORIN_SHA512_TARGET void BlockAlone(uint64_t* state, const uint8_t* block) {
  // K + W of the rounds ahead, at byte 0 (the rounds' kw); the first sixteen words, at byte
  // 128, the byte shuffle of the rotation by eight, at byte 256, and the end of the K of the
  // updates, at byte 272, for the assembly to reach through kw (an operand of its own could
  // need a register, and all are taken).
  struct Frame {
    alignas(16) uint64_t kw[16];
    uint64_t w[16];
    __m128i rotate8;
    const uint64_t* kEnd;
  } frame;
  static_assert(offsetof(Frame, w) == 128 && offsetof(Frame, rotate8) == 256 &&
                offsetof(Frame, kEnd) == 272);
  const __m128i byteSwap = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  for (int i = 0; i < 8; ++i) {
    const __m128i x = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteSwap);
    _mm_store_si128(reinterpret_cast<__m128i*>(frame.w + 2 * i), x);
    _mm_store_si128(reinterpret_cast<__m128i*>(frame.kw + 2 * i),
                    _mm_add_epi64(x, _mm_load_si128(reinterpret_cast<const __m128i*>(kK + 2 * i))));
  }
  frame.rotate8 = _mm_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
  Words v{state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
  uint64_t bc = v.a1 ^ v.a2;
  uint64_t fc = v.a5;
  uint64_t ab;
  uint64_t t0;
  // Rounds 0..63 with the updates of words 16..79, sixteen a pass; k points at the K of the
  // words the pass computes. The window stays in xmm0..7 through the passes, so they loop
  // inside one statement.
  const uint64_t* k = kK + 16;
  frame.kEnd = kK + 80;
  asm("vmovdqa 128(%[kw]), %%xmm0\n\t"
      "vmovdqa 144(%[kw]), %%xmm1\n\t"
      "vmovdqa 160(%[kw]), %%xmm2\n\t"
      "vmovdqa 176(%[kw]), %%xmm3\n\t"
      "vmovdqa 192(%[kw]), %%xmm4\n\t"
      "vmovdqa 208(%[kw]), %%xmm5\n\t"
      "vmovdqa 224(%[kw]), %%xmm6\n\t"
      "vmovdqa 240(%[kw]), %%xmm7\n\t"
      "vmovdqa 256(%[kw]), %%xmm11\n\t"
      "1:\n\t" PELORIN_SHA512_ROUNDS_WITH_UPDATES "add $128, %[k]\n\t"
      "cmp 272(%[kw]), %[k]\n\t"
      "jne 1b\n\t"
      : PELORIN_SHA512_STATE_OPERANDS, [k] "+r"(k)
      : [kw] "r"(frame.kw)
      : "cc", "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
        "xmm9", "xmm10", "xmm11");
  asm(PELORIN_SHA512_ROUNDS("8")
      : PELORIN_SHA512_STATE_OPERANDS
      : [kw] "r"(frame.kw)
      : "cc", "memory");
  state[0] += v.a0;
  state[1] += v.a1;
  state[2] += v.a2;
  state[3] += v.a3;
  state[4] += v.a4;
  state[5] += v.a5;
  state[6] += v.a6;
  state[7] += v.a7;
  SecureZero(&frame, offsetof(Frame, rotate8));
}

#undef PELORIN_SHA512_STATE_OPERANDS
#undef PELORIN_SHA512_ROUNDS
#undef PELORIN_SHA512_ROUNDS_WITH_STEPS
#undef PELORIN_SHA512_ROUNDS_WITH_UPDATES
#undef PELORIN_SHA512_U0
#undef PELORIN_SHA512_U1
#undef PELORIN_SHA512_U2
#undef PELORIN_SHA512_U3
#undef PELORIN_SHA512_U4
#undef PELORIN_SHA512_U5
#undef PELORIN_SHA512_U6
#undef PELORIN_SHA512_U7
#undef PELORIN_SHA512_U8
#undef PELORIN_SHA512_U9
#undef PELORIN_SHA512_U10
#undef PELORIN_SHA512_U11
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

// The fewest blocks of a call that the four-block schedule takes: it computes the schedule of
// its first group ahead of the rounds and wipes two groups of rows at the end, which the rounds
// of about sixteen blocks pay back (measured); fewer go one by one.
constexpr size_t kGroupFrom = 16;

// Zeroes the words of the message in a group's rows (K + W and W; K is no secret), leaving the
// stores in place: the asm takes the rows' address and clobbers memory, so the compiler must
// assume they are read.
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void WipeGroup(ScheduleGroup& group) {
  for (ScheduleRow& row : group.row) {
    _mm256_store_si256(KwOf(row), _mm256_setzero_si256());
    row.w = _mm256_setzero_si256();
  }
  asm volatile("" : : "r"(&group) : "memory");
}

// The blocks of a call of kGroupFrom or more, four at a time.
PELORIN_SHA512_TARGET void CompressInGroups(uint64_t* state, const uint8_t* data, size_t blocks) {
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
  WipeGroup(groups[0]);
  if (usedBoth) WipeGroup(groups[1]);
}

}  // namespace

// The vector registers are cleared once a call, not once a block: every bit of the 256-bit ones,
// and with the AVX-512 forms also those the compiler may allocate beside them (ymm16..31, and the
// mask registers, where it keeps compare results and spills flags).
PELORIN_SHA512_TARGET void Compress(uint64_t* state, const uint8_t* data, size_t blocks) {
  if (blocks < kGroupFrom) {
    for (; blocks != 0; --blocks, data += 128) BlockAlone(state, data);
  } else {
    CompressInGroups(state, data, blocks);
  }
#if PELORIN_SHA512_EVEX
  ClearEvexVectorRegisters();
#else
  ClearWideVectorRegisters();
#endif
}
