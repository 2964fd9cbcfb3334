#include "crypto/ranrot.h"

#include <sys/random.h>

#include <bit>
#include <cstring>

namespace pelorin {

void TRanrotW::Seed(uint32_t seed) {
  uint32_t x = seed;
  for (int i = 0; i < 2 * kEntries; ++i) {
    x = x * 2891336453u + 1u;
    // The entries are stored as low word, high word, in order.
    if (i % 2 == 0) {
      state_[i / 2].lo = x;
    } else {
      state_[i / 2].hi = x;
    }
  }
  p1_ = 0;
  p2_ = 10;
  std::memcpy(saved_, state_, sizeof(state_));
  // The state equals its saved copy right now, so the first step must skip the cycle test.
  Step(false);
  for (int i = 0; i < 30; ++i) {
    Step(true);
  }
}

bool TRanrotW::BackAtSeededState() const {
  for (int j = 0; j < kEntries; ++j) {
    const Entry& e = state_[(p1_ + j) % kEntries];
    if (e.lo != saved_[j].lo || e.hi != saved_[j].hi) {
      return false;
    }
  }
  return true;
}

uint64_t TRanrotW::Step(bool cycleTest) {
  const Entry e1 = state_[p1_];
  const Entry e2 = state_[p2_];
  if (cycleTest && e1.lo == saved_[0].lo && BackAtSeededState()) {
    // The generator has run through its whole period. That never happens in real use; start
    // over from a fresh seed rather than repeat the sequence.
    uint32_t fresh = 0;
    if (getrandom(&fresh, sizeof(fresh), 0) != static_cast<ssize_t>(sizeof(fresh))) {
      fresh = e1.hi ^ 0x9E3779B9u;
    }
    Seed(fresh);
    return Step(true);
  }
  const uint32_t y = std::rotl(e1.lo, 19) + e2.lo;
  const uint32_t z = std::rotl(e1.hi, 27) + e2.hi;
  state_[p1_].lo = z;
  state_[p1_].hi = y;
  p1_ = p1_ == 0 ? kEntries - 1 : p1_ - 1;
  p2_ = p2_ == 0 ? kEntries - 1 : p2_ - 1;
  return (uint64_t{y} << 32) | z;
}

uint64_t TRanrotW::Next() { return Step(true); }

int32_t TRanrotW::Range(int32_t min, int32_t max) {
  const uint64_t r = Next();
  const uint32_t d = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
  if (static_cast<int32_t>(d) < 0) {
    return INT32_MIN;
  }
  const uint32_t n = d + 1u;
  const auto high = static_cast<uint32_t>((static_cast<unsigned __int128>(r) * n) >> 64);
  return static_cast<int32_t>(static_cast<uint32_t>(min) + high);
}

namespace {
TRanrotW& ProcessGenerator() {
  static TRanrotW generator;
  return generator;
}
}  // namespace

void RanrotSeed(uint32_t seed) { ProcessGenerator().Seed(seed); }
uint64_t RanrotNext() { return ProcessGenerator().Next(); }
int32_t RanrotRange(int32_t min, int32_t max) { return ProcessGenerator().Range(min, max); }

}  // namespace pelorin
