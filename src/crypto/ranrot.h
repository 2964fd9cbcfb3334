#pragma once

#include <cstdint>

namespace pelorin {

// The lagged rotating generator RANROT-W: 17 entries of two 32-bit halves, each half rotated
// by its own amount. Not cryptographic; its sequence for a given seed is fixed.
class TRanrotW {
 public:
  TRanrotW() { Seed(0); }

  void Seed(uint32_t seed);
  // One step: 64 random bits.
  uint64_t Next();
  // A value spread uniformly over min..max, or INT32_MIN when the 32-bit difference max - min
  // is negative. Always consumes one step first.
  int32_t Range(int32_t min, int32_t max);

 private:
  static constexpr int kEntries = 17;
  struct Entry {
    uint32_t lo;
    uint32_t hi;
  };
  uint64_t Step(bool cycleTest);
  bool BackAtSeededState() const;

  Entry state_[kEntries];
  Entry saved_[kEntries];
  int p1_ = 0;
  int p2_ = 10;
};

// The process-wide generator that generated passwords draw from. Only the user-interface
// thread uses it.
void RanrotSeed(uint32_t seed);
uint64_t RanrotNext();
int32_t RanrotRange(int32_t min, int32_t max);

}  // namespace pelorin
