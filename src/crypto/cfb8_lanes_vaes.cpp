#include "crypto/cfb8_lanes_vaes.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "crypto/secure_wipe.h"

// As in rijndael_vaes.cpp: only these functions use AVX2 and the vector AES instructions.
#define PELORIN_CFB8_VAES __attribute__((target("avx2,vaes,aes,sse4.1,ssse3")))
#define PELORIN_CFB8_VAES_INLINE \
  __attribute__((target("avx2,vaes,aes,sse4.1,ssse3"), always_inline)) inline

namespace pelorin::cfb8_vaes {
namespace {

constexpr size_t kRounds = 10;
// Positions of a buffer decrypted together: four registers of two blocks.
constexpr size_t kGroup = 8;

// The round keys, each in both halves, as locals of the calling kernel (see cfb8_lanes_aesni).
struct RoundKeys {
  __m256i k[kRounds + 1];
};

PELORIN_CFB8_VAES_INLINE RoundKeys LoadKeys(const uint8_t* keys) {
  RoundKeys rk;
#pragma GCC unroll 11
  for (size_t r = 0; r <= kRounds; ++r) {
    rk.k[r] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * r)));
  }
  return rk;
}

// The keystream of eight consecutive positions, in the first eight bytes: lo holds the 16 bytes
// before the first position (IV or cipher text), hi the cipher text from there on. Register j
// holds the shift registers before positions j (low half) and j + 4 (high half): the low halves
// are windows of lo and hi, the high halves the same windows of both moved on by four bytes.
PELORIN_CFB8_VAES_INLINE __m128i Keystream(const __m256i* k, __m128i lo, __m128i hi) {
  const __m256i low =
      _mm256_inserti128_si256(_mm256_castsi128_si256(lo), _mm_alignr_epi8(hi, lo, 4), 1);
  const __m256i high =
      _mm256_inserti128_si256(_mm256_castsi128_si256(hi), _mm_srli_si128(hi, 4), 1);
  __m256i b[4] = {low, _mm256_alignr_epi8(high, low, 1), _mm256_alignr_epi8(high, low, 2),
                  _mm256_alignr_epi8(high, low, 3)};
#pragma GCC unroll 4
  for (size_t j = 0; j < 4; ++j) b[j] = _mm256_xor_si256(b[j], k[0]);
#pragma GCC unroll 9
  for (size_t r = 1; r < kRounds; ++r) {
#pragma GCC unroll 4
    for (size_t j = 0; j < 4; ++j) b[j] = _mm256_aesenc_epi128(b[j], k[r]);
  }
#pragma GCC unroll 4
  for (size_t j = 0; j < 4; ++j) b[j] = _mm256_aesenclast_epi128(b[j], k[kRounds]);
  // The first byte of each block: positions 0 1 2 3 in the low halves, 4 5 6 7 in the high.
  const __m256i firsts =
      _mm256_unpacklo_epi16(_mm256_unpacklo_epi8(b[0], b[1]), _mm256_unpacklo_epi8(b[2], b[3]));
  return _mm_unpacklo_epi32(_mm256_castsi256_si128(firsts), _mm256_extracti128_si256(firsts, 1));
}

// Fewer than eight bytes, as one 64-bit number (first byte lowest), read and written in pieces
// of four, two and one so that no byte outside the buffer is touched.
PELORIN_CFB8_VAES_INLINE uint64_t LoadShort(const uint8_t* data, size_t size) {
  uint64_t value = 0;
  size_t at = 0;
  if (size & 4) {
    uint32_t four;
    std::memcpy(&four, data, 4);
    value = four;
    at = 4;
  }
  if (size & 2) {
    uint16_t two;
    std::memcpy(&two, data + at, 2);
    value |= static_cast<uint64_t>(two) << (8 * at);
    at += 2;
  }
  if (size & 1) value |= static_cast<uint64_t>(data[at]) << (8 * at);
  return value;
}

PELORIN_CFB8_VAES_INLINE void StoreShort(uint8_t* data, size_t size, uint64_t value) {
  size_t at = 0;
  if (size & 4) {
    const auto four = static_cast<uint32_t>(value);
    std::memcpy(data, &four, 4);
    at = 4;
  }
  if (size & 2) {
    const auto two = static_cast<uint16_t>(value >> (8 * at));
    std::memcpy(data + at, &two, 2);
    at += 2;
  }
  if (size & 1) data[at] = static_cast<uint8_t>(value >> (8 * at));
}

// The cipher bytes of the last, partial group of a buffer of eight bytes or more: the top
// `rest` bytes of its last eight, `last`.
PELORIN_CFB8_VAES_INLINE __m128i TailCipher(__m128i last, size_t rest) {
  return _mm_srl_epi64(last, _mm_cvtsi32_si128(static_cast<int>(8 * (kGroup - rest))));
}

// The last eight bytes of a buffer whose plain text ends with the group `before` and the
// partial group `tail` of `rest` bytes.
PELORIN_CFB8_VAES_INLINE __m128i LastEight(__m128i before, __m128i tail, size_t rest) {
  return _mm_or_si128(
      _mm_srl_epi64(before, _mm_cvtsi32_si128(static_cast<int>(8 * rest))),
      _mm_sll_epi64(tail, _mm_cvtsi32_si128(static_cast<int>(8 * (kGroup - rest)))));
}

PELORIN_CFB8_VAES_INLINE __m128i Load8(const uint8_t* at) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

PELORIN_CFB8_VAES_INLINE void Store8(uint8_t* at, __m128i value) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), value);
}

// Eight positions a group, two groups side by side where there are two; the cipher text of a
// group is read before its plain text is written, and the register keeps the last 16 cipher
// bytes, so the buffer can be its own output. The last, partial group of a buffer of eight bytes
// or more comes from the last eight bytes, read before anything is written, and goes back as
// those eight bytes whole (the plain text of the group before completing them), so that no load
// waits on narrower stores before it.
PELORIN_CFB8_VAES_INLINE void DecryptOne(const __m256i* k, __m128i reg, uint8_t* data,
                                         size_t size) {
  if (size < kGroup) {
    if (size == 0) return;
    const __m128i c = _mm_cvtsi64_si128(static_cast<long long>(LoadShort(data, size)));
    const __m128i p = _mm_xor_si128(c, Keystream(k, reg, c));
    StoreShort(data, size, static_cast<uint64_t>(_mm_cvtsi128_si64(p)));
    return;
  }
  const size_t rest = size % kGroup;
  const __m128i last = Load8(data + size - kGroup);
  __m128i plain = _mm_setzero_si128();
  size_t i = 0;
  for (; size - i >= 2 * kGroup; i += 2 * kGroup) {
    const __m128i c1 = Load8(data + i);
    const __m128i c2 = Load8(data + i + kGroup);
    const __m128i reg2 = _mm_alignr_epi8(c1, reg, kGroup);
    const __m128i p1 = _mm_xor_si128(c1, Keystream(k, reg, c1));
    plain = _mm_xor_si128(c2, Keystream(k, reg2, c2));
    Store8(data + i, p1);
    Store8(data + i + kGroup, plain);
    reg = _mm_alignr_epi8(c2, reg2, kGroup);
  }
  if (size - i >= kGroup) {
    // One more whole group, with the partial one beside it when there is one.
    const __m128i c1 = Load8(data + i);
    if (rest == 0) {
      Store8(data + i, _mm_xor_si128(c1, Keystream(k, reg, c1)));
      return;
    }
    const __m128i reg2 = _mm_alignr_epi8(c1, reg, kGroup);
    const __m128i c2 = TailCipher(last, rest);
    const __m128i p1 = _mm_xor_si128(c1, Keystream(k, reg, c1));
    const __m128i p2 = _mm_xor_si128(c2, Keystream(k, reg2, c2));
    Store8(data + i, p1);
    Store8(data + size - kGroup, LastEight(p1, p2, rest));
    return;
  }
  if (rest == 0) return;
  const __m128i c = TailCipher(last, rest);
  Store8(data + size - kGroup, LastEight(plain, _mm_xor_si128(c, Keystream(k, reg, c)), rest));
}

// Up to sixteen buffers encrypt side by side, two to a register (one in each half, each with
// its own shift register), as the eight of cfb8_aesni::EncryptMany do one to a register: the
// vector AES instructions run two blocks for the price of one.
//
// The lanes go in step sixteen positions at a time, so that nothing of a lane is looked at byte
// by byte: before the sixteen steps, the plain bytes of each lane are copied beside those of the
// other lane of its register, and a step reads a byte of each with one load; after them, the
// shift register holds the sixteen cipher bytes just made, and goes to the buffer as they are.
// First every whole group of sixteen of every buffer: a lane that ends its buffer takes the
// next one of sixteen bytes or more; once none is left, the finished lanes are dropped and the
// others move down, so that it goes on with only as many registers as are busy. Then the last
// 1 .. 15 bytes of every buffer, those of equal counts together: their shift register is the 16
// cipher bytes before them (the IV for a buffer shorter than 16), and for a buffer of 16 or
// more the register after them is the buffer's last 16 bytes. A half that holds no buffer
// works on bytes of its own, which nothing reads.
class EncryptLanes {
 public:
  static constexpr size_t kLanes = 16;
  static constexpr size_t kRegisters = kLanes / 2;
  static constexpr size_t kStep = 16;

  PELORIN_CFB8_VAES_INLINE EncryptLanes(const uint8_t* keys, const uint8_t* iv,
                                        std::span<const Cfb8Piece> pieces)
      : keys_(keys),
        start_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iv))),
        pieces_(pieces) {}
  // The copies of plain bytes, once for the whole batch.
  ~EncryptLanes() {
    SecureZeroObject(slots_);
    SecureZeroObject(sink_);
  }
  EncryptLanes(const EncryptLanes&) = delete;
  EncryptLanes& operator=(const EncryptLanes&) = delete;

  PELORIN_CFB8_VAES_INLINE void Run() {
    while (busy_ < kLanes && Take(busy_)) ++busy_;
    while (busy_ != 0) {
      GroupsIn<kRegisters>((busy_ + 1) / 2);
      DropFinished();
    }
    Tails();
  }

 private:
  // Slot j: the 16 plain bytes of lane 2j, then those of lane 2j+1, written with one store
  // (so that the loads of the steps take them straight from it).
  static constexpr size_t kSlotBytes = 32;

  PELORIN_CFB8_VAES_INLINE static __m128i Load16(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  PELORIN_CFB8_VAES_INLINE static void Store16(uint8_t* at, __m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
  }
  PELORIN_CFB8_VAES_INLINE static __m256i Pair(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  // Fewer than 16 bytes as the first bytes of a register, read and written in pieces of
  // eight, four, two and one so that no byte outside the buffer is touched.
  PELORIN_CFB8_VAES_INLINE static __m128i LoadShort16(const uint8_t* data, size_t n) {
    if (n < 8) return _mm_cvtsi64_si128(static_cast<long long>(LoadShort(data, n)));
    uint64_t low;
    std::memcpy(&low, data, 8);
    const uint64_t high = LoadShort(data + 8, n - 8);
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
  }
  PELORIN_CFB8_VAES_INLINE static void StoreShort16(uint8_t* data, size_t n, __m128i value) {
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(value));
    if (n < 8) {
      StoreShort(data, n, low);
      return;
    }
    std::memcpy(data, &low, 8);
    StoreShort(data + 8, n - 8, static_cast<uint64_t>(_mm_extract_epi64(value, 1)));
  }
  // pshufb masks: Shift(kUp + t) moves bytes 0 .. t-1 to 16-t .. 15, Shift(kDown - t) moves
  // them back; the other bytes become zero.
  static constexpr size_t kUp = 0;
  static constexpr size_t kDown = 32;
  PELORIN_CFB8_VAES_INLINE static __m128i Shift(__m128i value, size_t at) {
    alignas(16) static constexpr uint8_t kMasks[48] = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0,    1,    2,    3,    4,    5,    6,    7,
        8,    9,    10,   11,   12,   13,   14,   15,   0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    return _mm_shuffle_epi8(value, Load16(kMasks + at));
  }

  // Steps from .. to-1 of the lanes in registers 0 .. W-1: step s encrypts the shift register
  // and xors in byte s of each lane's slot (folded into the last round key), and the result's
  // first byte, the cipher byte, moves into the register.
  template <size_t W>
  PELORIN_CFB8_VAES_INLINE void Steps(const __m256i* k, __m256i* reg, size_t from, size_t to) {
    __m256i pick = _mm256_set1_epi8(static_cast<char>(from));
    const __m256i one = _mm256_set1_epi8(1);
#pragma GCC unroll 1
    for (size_t s = from; s < to; ++s) {
      __m256i b[W];
#pragma GCC unroll 8
      for (size_t j = 0; j < W; ++j) b[j] = _mm256_xor_si256(reg[j], k[0]);
#pragma GCC unroll 9
      for (size_t r = 1; r < kRounds; ++r) {
#pragma GCC unroll 8
        for (size_t j = 0; j < W; ++j) b[j] = _mm256_aesenc_epi128(b[j], k[r]);
      }
#pragma GCC unroll 8
      for (size_t j = 0; j < W; ++j) {
        // Byte s of each half of the slot, in every byte.
        const __m256i plain = _mm256_shuffle_epi8(
            _mm256_load_si256(reinterpret_cast<const __m256i*>(slots_[j])), pick);
        const __m256i x = _mm256_aesenclast_epi128(b[j], _mm256_xor_si256(k[kRounds], plain));
        reg[j] = _mm256_alignr_epi8(x, reg[j], 1);
      }
      pick = _mm256_add_epi8(pick, one);
    }
  }

  // Gives lane i the next buffer of 16 bytes or more; false when none is left.
  bool Take(size_t i) {
    while (next_ < pieces_.size() && pieces_[next_].size < kStep) ++next_;
    if (next_ == pieces_.size()) return false;
    reg_[i] = start_;
    at_[i] = static_cast<uint8_t*>(pieces_[next_].data);
    groups_[i] = pieces_[next_].size / kStep;
    ++next_;
    return true;
  }

  void DropFinished() {
    size_t kept = 0;
    for (size_t i = 0; i < busy_; ++i) {
      if (groups_[i] == 0) continue;
      reg_[kept] = reg_[i];
      at_[kept] = at_[i];
      groups_[kept] = groups_[i];
      ++kept;
    }
    busy_ = kept;
  }

  // Groups<registers>, for 1 .. W registers.
  template <size_t W>
  PELORIN_CFB8_VAES_INLINE void GroupsIn(size_t registers) {
    if constexpr (W > 1) {
      if (registers < W) {
        GroupsIn<W - 1>(registers);
        return;
      }
    }
    Groups<W>();
  }

  // Whole groups of the lanes in registers 0 .. W-1 until one of them finishes with no buffer
  // left to take (its count of groups is then 0). Lane 2j is the low half of register j, lane
  // 2j+1 the high half.
  template <size_t W>
  PELORIN_CFB8_VAES_INLINE void Groups() {
    const RoundKeys rk = LoadKeys(keys_);
    const size_t busy = busy_;
    __m256i reg[W];
    uint8_t* at[2 * W];
    size_t left[2 * W];
    size_t move[2 * W];
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * W; ++i) {
      const bool used = i < busy;
      at[i] = used ? at_[i] : sink_;
      left[i] = used ? groups_[i] : ~size_t{0};
      move[i] = used ? kStep : 0;
    }
#pragma GCC unroll 8
    for (size_t j = 0; j < W; ++j)
      reg[j] = Pair(reg_[2 * j], 2 * j + 1 < busy ? reg_[2 * j + 1] : start_);
    bool more = true;
    while (more) {
#pragma GCC unroll 8
      for (size_t j = 0; j < W; ++j) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(slots_[j]),
                           Pair(Load16(at[2 * j]), Load16(at[2 * j + 1])));
      }
      Steps<W>(rk.k, reg, 0, kStep);
#pragma GCC unroll 8
      for (size_t j = 0; j < W; ++j) {
        Store16(at[2 * j], _mm256_castsi256_si128(reg[j]));
        Store16(at[2 * j + 1], _mm256_extracti128_si256(reg[j], 1));
#pragma GCC unroll 2
        for (size_t h = 0; h < 2; ++h) {
          const size_t i = 2 * j + h;
          at[i] += move[i];
          if (--left[i] == 0) [[unlikely]] {
            if (Take(i)) {
              reg[j] = h == 0 ? _mm256_inserti128_si256(reg[j], start_, 0)
                              : _mm256_inserti128_si256(reg[j], start_, 1);
              at[i] = at_[i];
              left[i] = groups_[i];
            } else {
              more = false;
            }
          }
        }
      }
    }
#pragma GCC unroll 8
    for (size_t j = 0; j < W; ++j) {
      reg_[2 * j] = _mm256_castsi256_si128(reg[j]);
      if (2 * j + 1 < busy) reg_[2 * j + 1] = _mm256_extracti128_si256(reg[j], 1);
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * W && i < busy; ++i) {
      at_[i] = at[i];
      groups_[i] = left[i];
    }
  }

  // The last size % 16 bytes of every buffer, a window of buffers at a time sorted by that
  // count (one pass to count, one to place), taken sixteen at a time.
  PELORIN_CFB8_VAES_INLINE void Tails() {
    for (size_t first = 0; first < pieces_.size(); first += kTailWindow) {
      TailsOf(pieces_.subspan(first, std::min(kTailWindow, pieces_.size() - first)));
    }
  }

  static constexpr size_t kTailWindow = 4096;

  PELORIN_CFB8_VAES_INLINE void TailsOf(std::span<const Cfb8Piece> window) {
    size_t counts[kStep] = {};
    for (const Cfb8Piece& piece : window) ++counts[piece.size % kStep];
    size_t place[kStep];
    place[1] = 0;
    for (size_t t = 2; t < kStep; ++t) place[t] = place[t - 1] + counts[t - 1];
    uint16_t sorted[kTailWindow];
    for (size_t i = 0; i < window.size(); ++i) {
      const size_t t = window[i].size % kStep;
      if (t != 0) sorted[place[t]++] = static_cast<uint16_t>(i);
    }
    size_t begin = 0;
    for (size_t t = 1; t < kStep; ++t) {
      const size_t end = begin + counts[t];
      for (size_t g = begin; g < end; g += kLanes) {
        const size_t count = std::min(kLanes, end - g);
        TailsIn<kRegisters>((count + 1) / 2, window.data(), sorted + g, count, t);
      }
      begin = end;
    }
  }

  template <size_t W>
  PELORIN_CFB8_VAES_INLINE void TailsIn(size_t registers, const Cfb8Piece* window,
                                        const uint16_t* group, size_t count, size_t t) {
    if constexpr (W > 1) {
      if (registers < W) {
        TailsIn<W - 1>(registers, window, group, count, t);
        return;
      }
    }
    TailGroup<W>(window, group, count, t);
  }

  // The last t bytes of `count` buffers (at most 2W, window[group[i]]), as steps 16-t .. 15 of
  // a group: the plain bytes at the end of the slot, the register what comes before them.
  template <size_t W>
  PELORIN_CFB8_VAES_INLINE void TailGroup(const Cfb8Piece* window, const uint16_t* group,
                                          size_t count, size_t t) {
    const RoundKeys rk = LoadKeys(keys_);
    __m128i half[2 * W];
    __m128i plain[2 * W];
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * W; ++i) {
      half[i] = start_;
      plain[i] = start_;
      if (i >= count) continue;
      const uint8_t* const data = static_cast<const uint8_t*>(window[group[i]].data);
      const size_t size = window[group[i]].size;
      if (size >= kStep) {
        half[i] = Load16(data + size - t - kStep);
        plain[i] = Load16(data + size - kStep);
      } else {
        plain[i] = Shift(LoadShort16(data, t), kUp + t);
      }
    }
    __m256i reg[W];
#pragma GCC unroll 8
    for (size_t j = 0; j < W; ++j) {
      reg[j] = Pair(half[2 * j], half[2 * j + 1]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(slots_[j]),
                         Pair(plain[2 * j], plain[2 * j + 1]));
    }
    Steps<W>(rk.k, reg, kStep - t, kStep);
#pragma GCC unroll 16
    for (size_t i = 0; i < count; ++i) {
      uint8_t* const data = static_cast<uint8_t*>(window[group[i]].data);
      const size_t size = window[group[i]].size;
      const __m128i out =
          i % 2 == 0 ? _mm256_castsi256_si128(reg[i / 2]) : _mm256_extracti128_si256(reg[i / 2], 1);
      if (size >= kStep) {
        Store16(data + size - kStep, out);
      } else {
        StoreShort16(data, t, Shift(out, kDown - t));
      }
    }
  }

  const uint8_t* keys_;
  const __m128i start_;  // the IV, where every buffer starts
  std::span<const Cfb8Piece> pieces_;
  size_t next_ = 0;
  size_t busy_ = 0;
  __m128i reg_[kLanes];
  uint8_t* at_[kLanes];
  size_t groups_[kLanes];  // whole groups of 16 left, the one under way included
  alignas(32) uint8_t slots_[kRegisters][kSlotBytes] = {};
  alignas(16) uint8_t sink_[kStep] = {};
};

}  // namespace

// All end by zeroing every bit of the vector registers, the round keys and the buffers' bytes
// among them.
PELORIN_CFB8_VAES void Decrypt(const uint8_t* keys, const uint8_t* iv, uint8_t* data, size_t size) {
  const RoundKeys rk = LoadKeys(keys);
  DecryptOne(rk.k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv)), data, size);
  _mm256_zeroall();
}

PELORIN_CFB8_VAES void EncryptMany(const uint8_t* keys, const uint8_t* iv,
                                   std::span<const Cfb8Piece> pieces) {
  {
    EncryptLanes lanes(keys, iv, pieces);
    lanes.Run();
  }
  _mm256_zeroall();
}

PELORIN_CFB8_VAES void DecryptMany(const uint8_t* keys, const uint8_t* iv,
                                   std::span<const Cfb8Piece> pieces) {
  const RoundKeys rk = LoadKeys(keys);
  const __m128i start = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
  for (const Cfb8Piece& piece : pieces) {
    DecryptOne(rk.k, start, static_cast<uint8_t*>(piece.data), piece.size);
  }
  _mm256_zeroall();
}

}  // namespace pelorin::cfb8_vaes

#else  // not x86: CpuHasVaes() is false, so nothing calls these.

#include <cstdlib>

namespace pelorin::cfb8_vaes {

void Decrypt(const uint8_t*, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void EncryptMany(const uint8_t*, const uint8_t*, std::span<const Cfb8Piece>) { std::abort(); }
void DecryptMany(const uint8_t*, const uint8_t*, std::span<const Cfb8Piece>) { std::abort(); }

}  // namespace pelorin::cfb8_vaes

#endif
