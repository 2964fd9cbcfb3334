#pragma once

// For the x86 kernels of Cfb8Lanes only (included in their x86 sections).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/cfb8_lanes.h"

namespace pelorin::cfb8_detail {

// The buffers of a batch being encrypted, as the lanes of a kernel take them: lanes
// 0 .. busy-1 hold a buffer each (its shift register, where it is, what is left of it). A lane
// that finishes its buffer takes the next non-empty one; once none is left, the kernel stops,
// the finished lanes are dropped and the others move down, so that it goes on with only as
// many lanes as are busy.
template <size_t kLanes>
struct Cfb8LaneQueue {
  Cfb8LaneQueue(const uint8_t* iv, std::span<const Cfb8Piece> batch)
      : start(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iv))), pieces(batch) {
    while (busy < kLanes && Take(busy)) ++busy;
  }

  // Gives lane k the next non-empty buffer; false when none is left.
  bool Take(size_t k) {
    while (next < pieces.size() && pieces[next].size == 0) ++next;
    if (next == pieces.size()) return false;
    reg[k] = start;
    at[k] = static_cast<uint8_t*>(pieces[next].data);
    left[k] = pieces[next].size;
    ++next;
    return true;
  }

  void DropFinished() {
    size_t kept = 0;
    for (size_t k = 0; k < busy; ++k) {
      if (left[k] == 0) continue;
      reg[kept] = reg[k];
      at[kept] = at[k];
      left[kept] = left[k];
      ++kept;
    }
    busy = kept;
  }

  const __m128i start;  // the IV, where every buffer starts
  std::span<const Cfb8Piece> pieces;
  size_t next = 0;
  size_t busy = 0;
  __m128i reg[kLanes];
  uint8_t* at[kLanes];
  size_t left[kLanes];
};

}  // namespace pelorin::cfb8_detail
