// The AES modes whose blocks are independent of each other (ECB, CBC and CFB decryption, CTR),
// written once over a vector register V that holds V::kBlocks blocks: the 128-bit kernels
// (rijndael_aesni.cpp, one block per register) and the 256-bit ones (rijndael_vaes.cpp, two)
// both include this file, each under its own target, so that each gets the code for its own
// instructions and neither spreads them to the rest of the program. Not part of the public
// interface.
//
// V provides, all of them inline:
//   Reg                        the register type; kBlocks, the blocks it holds
//   Load(p), Store(p, r)       kBlocks blocks from and to memory
//   Key(keys, row)             round key `row` in every block of a register
//   Xor, Enc, EncLast, Dec, DecLast   the xor and the AES round instructions
//   Earlier(previous, current) the blocks one place before current's: the last block of
//                              previous, then every block of current but its last
//   EndingWith(p)              a register whose last block is the 16 bytes at p
//   StoreLastBlock(p, r)       the last block of r to p
//   Counters(hi, lo)           the counter (hi, lo) and the ones after it, one per block, as
//                              native 64-bit halves; AddToLow(r, n) adds n to each low half
//                              (no carry); ByteReversed(r) gives each block's big-endian bytes
//
// Each kernel runs eight registers in flight while that many blocks remain, then one, and
// returns the number of blocks left over (fewer than kBlocks), which the caller runs on the
// 128-bit kernels; every chaining value it reads, it has written back by then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "crypto/byte_order.h"

namespace pelorin::aes_lanes {
namespace {

// Registers in flight: enough to cover the latency of the AES instruction on every port that
// executes it.
constexpr size_t kLanes = 8;

// Runs lanes(n, in, out) over n registers of blocks at a time, n a std::integral_constant:
// kLanes while that many registers of blocks remain, then 1. Returns the blocks left.
template <class V, typename Lanes>
[[gnu::always_inline]] inline size_t InGroups(const uint8_t* in, uint8_t* out, size_t blocks,
                                              Lanes&& lanes) {
  constexpr size_t kGroup = kLanes * V::kBlocks;
  for (; blocks >= kGroup; blocks -= kGroup, in += 16 * kGroup, out += 16 * kGroup) {
    lanes(std::integral_constant<size_t, kLanes>(), in, out);
  }
  for (; blocks >= V::kBlocks;
       blocks -= V::kBlocks, in += 16 * V::kBlocks, out += 16 * V::kBlocks) {
    lanes(std::integral_constant<size_t, 1>(), in, out);
  }
  return blocks;
}

// The whitening and rounds 1 .. R-1 of encryption on N registers; the caller does the last
// round, which lets it fold an xor into the last round key.
template <class V, uint32_t R, size_t N>
[[gnu::always_inline]] inline void EncryptHead(const uint8_t* keys, typename V::Reg* b) {
  const typename V::Reg k0 = V::Key(keys, 0);
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) b[k] = V::Xor(b[k], k0);
#pragma GCC unroll 14
  for (uint32_t r = 1; r < R; ++r) {
    const typename V::Reg key = V::Key(keys, r);
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) b[k] = V::Enc(b[k], key);
  }
}

template <class V, uint32_t R, size_t N>
[[gnu::always_inline]] inline void Encrypt(const uint8_t* keys, typename V::Reg* b) {
  EncryptHead<V, R, N>(keys, b);
  const typename V::Reg last = V::Key(keys, R);
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) b[k] = V::EncLast(b[k], last);
}

// The equivalent inverse cipher without its last step (InvShiftRows, InvSubBytes and the xor
// of round key 0), which the caller does with the last decryption round.
template <class V, uint32_t R, size_t N>
[[gnu::always_inline]] inline void DecryptHead(const uint8_t* keys, typename V::Reg* b) {
  const typename V::Reg kr = V::Key(keys, R);
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) b[k] = V::Xor(b[k], kr);
#pragma GCC unroll 14
  for (uint32_t r = R - 1; r > 0; --r) {
    const typename V::Reg key = V::Key(keys, r);
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) b[k] = V::Dec(b[k], key);
  }
}

template <class V, uint32_t R>
size_t EcbEncrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks) {
  return InGroups<V>(
      in, out,
      blocks, [keys](auto lanes, const uint8_t* src, uint8_t* dst) __attribute__((always_inline)) {
        constexpr size_t N = lanes;
        typename V::Reg b[N];
        for (size_t k = 0; k < N; ++k) b[k] = V::Load(src + 16 * V::kBlocks * k);
        Encrypt<V, R, N>(keys, b);
        for (size_t k = 0; k < N; ++k) V::Store(dst + 16 * V::kBlocks * k, b[k]);
      });
}

template <class V, uint32_t R>
size_t EcbDecrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks) {
  const typename V::Reg k0 = V::Key(keys, 0);
  return InGroups<V>(
      in, out, blocks,
      [ keys, k0 ](auto lanes, const uint8_t* src, uint8_t* dst) __attribute__((always_inline)) {
        constexpr size_t N = lanes;
        typename V::Reg b[N];
        for (size_t k = 0; k < N; ++k) b[k] = V::Load(src + 16 * V::kBlocks * k);
        DecryptHead<V, R, N>(keys, b);
        for (size_t k = 0; k < N; ++k) {
          V::Store(dst + 16 * V::kBlocks * k, V::DecLast(b[k], k0));
        }
      });
}

// For the modes that need each block's previous cipher block: runs body(lanes, prev, c, dst)
// over groups, c the group's cipher registers as read and prev the register before them (the
// first one ends with cv), so that V::Earlier(prev, c[0]) and V::Earlier(c[k - 1], c[k]) are
// the previous blocks; cv becomes the last cipher block.
template <class V, typename Body>
[[gnu::always_inline]] inline size_t AfterEarlierBlocks(const uint8_t* in, uint8_t* out,
                                                        size_t blocks, uint8_t* cv, Body&& body) {
  typename V::Reg prev = V::EndingWith(cv);
  const size_t left = InGroups<V>(
      in, out,
      blocks, [&](auto lanes, const uint8_t* src, uint8_t* dst) __attribute__((always_inline)) {
        constexpr size_t N = lanes;
        typename V::Reg c[N];
        for (size_t k = 0; k < N; ++k) c[k] = V::Load(src + 16 * V::kBlocks * k);
        body(lanes, prev, c, dst);
        prev = c[N - 1];
      });
  V::StoreLastBlock(cv, prev);
  return left;
}

// P := D(C) xor previous C; the previous cipher blocks are folded into the last round key.
template <class V, uint32_t R>
size_t CbcDecrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                  uint8_t* cv) {
  const typename V::Reg k0 = V::Key(keys, 0);
  return AfterEarlierBlocks<V>(
      in, out, blocks, cv,
      [&](auto lanes, typename V::Reg prev, const typename V::Reg* c, uint8_t* dst)
          __attribute__((always_inline)) {
            constexpr size_t N = lanes;
            typename V::Reg b[N];
            for (size_t k = 0; k < N; ++k) b[k] = c[k];
            DecryptHead<V, R, N>(keys, b);
            V::Store(dst, V::DecLast(b[0], V::Xor(k0, V::Earlier(prev, c[0]))));
            for (size_t k = 1; k < N; ++k) {
              V::Store(dst + 16 * V::kBlocks * k,
                       V::DecLast(b[k], V::Xor(k0, V::Earlier(c[k - 1], c[k]))));
            }
          });
}

// P := E(previous C) xor C; the cipher blocks are folded into the last round key.
template <class V, uint32_t R>
size_t CfbDecrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                  uint8_t* cv) {
  const typename V::Reg kLast = V::Key(keys, R);
  return AfterEarlierBlocks<V>(
      in, out, blocks, cv,
      [&](auto lanes, typename V::Reg prev, const typename V::Reg* c, uint8_t* dst)
          __attribute__((always_inline)) {
            constexpr size_t N = lanes;
            typename V::Reg b[N];
            b[0] = V::Earlier(prev, c[0]);
            for (size_t k = 1; k < N; ++k) b[k] = V::Earlier(c[k - 1], c[k]);
            EncryptHead<V, R, N>(keys, b);
            for (size_t k = 0; k < N; ++k) {
              V::Store(dst + 16 * V::kBlocks * k, V::EncLast(b[k], V::Xor(kLast, c[k])));
            }
          });
}

// out := in xor E(counter), the 128-bit big-endian counter += 1 per block; the input is folded
// into the last round key.
template <class V, uint32_t R>
size_t CtrCrypt(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t blocks,
                uint8_t* counter) {
  uint64_t hi = byte_order::LoadBe64(counter);
  uint64_t lo = byte_order::LoadBe64(counter + 8);
  const size_t left = InGroups<V>(
      in, out,
      blocks, [&](auto lanes, const uint8_t* src, uint8_t* dst) __attribute__((always_inline)) {
        constexpr size_t N = lanes;
        constexpr size_t kCount = N * V::kBlocks;
        typename V::Reg b[N];
        if (lo <= UINT64_MAX - (kCount - 1)) {
          // No carry into the high half within these blocks: add to the low halves only.
          const typename V::Reg base = V::Counters(hi, lo);
          for (size_t k = 0; k < N; ++k) b[k] = V::ByteReversed(V::AddToLow(base, V::kBlocks * k));
        } else {
          for (size_t k = 0; k < N; ++k) {
            const uint64_t l = lo + V::kBlocks * k;
            b[k] = V::ByteReversed(V::Counters(l < lo ? hi + 1 : hi, l));
          }
        }
        const uint64_t next = lo + kCount;
        hi += next < lo ? 1 : 0;
        lo = next;
        EncryptHead<V, R, N>(keys, b);
        const typename V::Reg last = V::Key(keys, R);
        for (size_t k = 0; k < N; ++k) {
          V::Store(dst + 16 * V::kBlocks * k,
                   V::EncLast(b[k], V::Xor(last, V::Load(src + 16 * V::kBlocks * k))));
        }
      });
  byte_order::StoreBe64(counter, hi);
  byte_order::StoreBe64(counter + 8, lo);
  return left;
}

}  // namespace
}  // namespace pelorin::aes_lanes
