// The vector-scheduled SHA-512 compression, included twice by sha512.cpp (no include guard): once
// for AVX2 and once for AVX2 with the AVX-512VL rotations and three-way exclusive or. Before the
// inclusion the includer defines PELORIN_SHA512_TARGET (the target attribute of every function
// here) and PELORIN_SHA512_EVEX (1 for the AVX-512VL forms), and opens a namespace of its own;
// Round<I, Grouped>, kK and SecureZero come from the includer.
//
// The schedule of a block depends only on its own bytes, not on the chaining state, so the
// schedules of four consecutive blocks are computed together, one block per 64-bit lane, into a
// table of K + W. The rounds run block by block on the scalar units (with BMI2 rotations) and
// read that table. While the rounds of one group of four blocks run, the schedule of the next
// group is computed in small steps between them, so the vector and scalar work overlap. The
// first group of a call has no group before it: its first block computes the group's own
// schedule between its rounds, each word sixteen rounds before it is needed.

using KwTable = uint64_t[80][4];  // [round][block]

// A group of up to four blocks: its schedule words and the table of K + W.
struct ScheduleGroup {
  alignas(32) KwTable kw;
  __m256i w[80];
};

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

PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void StoreKw(uint64_t* row, uint64_t k, __m256i word) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(row),
                     _mm256_add_epi64(word, _mm256_set1_epi64x(static_cast<int64_t>(k))));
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
    group.w[4 * g + 0] = _mm256_permute2x128_si256(t0, t2, 0x20);
    group.w[4 * g + 1] = _mm256_permute2x128_si256(t1, t3, 0x20);
    group.w[4 * g + 2] = _mm256_permute2x128_si256(t0, t2, 0x31);
    group.w[4 * g + 3] = _mm256_permute2x128_si256(t1, t3, 0x31);
  }
  for (int t = 0; t < 16; ++t) StoreKw(group.kw[t], kK[t], group.w[t]);
}

// Schedule word t (16..79) of a group into wt = &w[t] and its K + W (k is K[t]) into row, the
// table's row t.
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void ScheduleWord(__m256i* wt, uint64_t* row,
                                                            uint64_t k) {
  const __m256i x15 = wt[-15];
  const __m256i x2 = wt[-2];
  const __m256i s0 = Xor3(Rotr<1>(x15), Rotr8(x15), _mm256_srli_epi64(x15, 7));
  const __m256i s1 = Xor3(Rotr<19>(x2), Rotr<61>(x2), _mm256_srli_epi64(x2, 6));
  wt[0] = _mm256_add_epi64(_mm256_add_epi64(wt[-16], s0), _mm256_add_epi64(wt[-7], s1));
  StoreKw(row, k, wt[0]);
}

// Where the schedule steps of sixteen rounds write: word t of a group at w, row, k (each already
// advanced to the first word of the sixteen rounds).
struct StepTarget {
  __m256i* w;
  uint64_t* row;
  const uint64_t* k;
};

// Round I of sixteen (kw points at the table entry of the first of them); with Own, then one
// word of the block's own group, and with Next, after every fourth round one word of the next
// group's schedule.
template <bool Own, bool Next, int I>
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void RoundAndSteps(uint64_t* v, uint64_t& bc,
                                                             const uint64_t* kw, StepTarget own,
                                                             StepTarget next) {
  Round<I, false>(v, bc, kw[4 * I]);
  if constexpr (Own) ScheduleWord(own.w + I, own.row + 4 * I, own.k[I]);
  if constexpr (Next && I % 4 == 3) {
    ScheduleWord(next.w + I / 4, next.row + 4 * (I / 4), next.k[I / 4]);
  }
}

template <bool Own, bool Next, int... I>
PELORIN_SHA512_TARGET PELORIN_HASH_INLINE void SixteenRounds(uint64_t* v, uint64_t& bc,
                                                             const uint64_t* kw, StepTarget own,
                                                             StepTarget next,
                                                             std::integer_sequence<int, I...>) {
  (RoundAndSteps<Own, Next, I>(v, bc, kw, own, next), ...);
}

// The rounds of one block, reading column kw of a table, sixteen at a time in a loop (the code
// of all eighty, unrolled, is large enough to crowd the decoded-instruction cache of a core
// shared with another thread). With Own, the first 64 rounds also compute words 16..79 of the
// table's group own, one per round and sixteen rounds before it is read; with Next, they compute
// words first .. first + 15 of the group next, one after every fourth round.
template <bool Own, bool Next>
PELORIN_SHA512_TARGET void BlockRounds(uint64_t* state, const uint64_t* kw, ScheduleGroup* own,
                                       ScheduleGroup* next, int first) {
  uint64_t v[8];
  std::memcpy(v, state, sizeof(v));
  uint64_t bc = v[1] ^ v[2];
  int part = 0;
  if constexpr (Own || Next) {
#pragma GCC unroll 1
    for (; part < 4; ++part) {
      StepTarget ownStep{};
      if constexpr (Own) {
        const int t = 16 * (part + 1);
        ownStep = {own->w + t, own->kw[t], kK + t};
      }
      StepTarget nextStep{};
      if constexpr (Next) {
        const int t = first + 4 * part;
        nextStep = {next->w + t, next->kw[t], kK + t};
      }
      SixteenRounds<Own, Next>(v, bc, kw + 64 * part, ownStep, nextStep,
                               std::make_integer_sequence<int, 16>());
    }
  }
#pragma GCC unroll 1
  for (; part < 5; ++part) {
    SixteenRounds<false, false>(v, bc, kw + 64 * part, {}, {},
                                std::make_integer_sequence<int, 16>());
  }
  for (int i = 0; i < 8; ++i) state[i] += v[i];
}

PELORIN_SHA512_TARGET void Compress(uint64_t* state, const uint8_t* data, size_t blocks) {
  ScheduleGroup groups[2];
  int current = 0;
  LoadGroup(groups[current], data, blocks < 4 ? blocks : 4);
  bool first = true;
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
      const uint64_t* kw = &group->kw[0][j];
      const int nextFirst = 16 + 16 * static_cast<int>(j);
      if (first && j == 0) {
        if (next != nullptr) {
          BlockRounds<true, true>(state, kw, group, next, nextFirst);
        } else {
          BlockRounds<true, false>(state, kw, group, nullptr, 0);
        }
      } else if (next != nullptr) {
        BlockRounds<false, true>(state, kw, nullptr, next, nextFirst);
      } else {
        BlockRounds<false, false>(state, kw, nullptr, nullptr, 0);
      }
    }
    first = false;
    current ^= 1;
    data += 128 * count;
    blocks -= count;
  }
  SecureZero(groups, usedBoth ? sizeof(groups) : sizeof(groups[0]));
}
