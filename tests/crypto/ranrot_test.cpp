/*
 * Pins the generator to known outputs after a fixed seed, then checks how ranges map onto its
 * steps and how evenly they spread. Seeding with constants keeps the statistical checks
 * repeatable.
 */
#include "crypto/ranrot.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace pelorin {
namespace {

TEST(Ranrot, FirstOutputAfterSeedZero) {
  TRanrotW g;
  g.Seed(0);
  EXPECT_EQ(g.Next(), 0x8B910D6160217BDFull);
}

TEST(Ranrot, RangeSequenceAfterSeedZero) {
  TRanrotW g;
  g.Seed(0);
  const int expected[] = {54, 78, 66, 37, 23};
  for (int e : expected) {
    EXPECT_EQ(g.Range(0, 99), e);
  }
}

TEST(Ranrot, RangeLimitsAndFailuresEachConsumeOneStep) {
  struct Case {
    int32_t min, max, expected;
  } cases[] = {
      {5, 5, 5},
      {1, 0, INT32_MIN},
      {INT32_MIN, INT32_MAX, INT32_MIN},
  };
  for (const Case& c : cases) {
    TRanrotW a, b;
    a.Seed(7);
    b.Seed(7);
    EXPECT_EQ(a.Range(c.min, c.max), c.expected);
    // Both generators start from the same seed, so the next outputs agree only if Range took
    // exactly one step, even for the reversed range.
    b.Next();
    EXPECT_EQ(a.Next(), b.Next()) << c.min << ".." << c.max;
  }
}

TEST(Ranrot, WideRangeStaysInsideAndSpreads) {
  TRanrotW g;
  g.Seed(12345);
  std::set<int32_t> seen;
  bool high = false;
  for (int i = 0; i < 1000; ++i) {
    const int32_t v = g.Range(0, INT32_MAX);
    ASSERT_GE(v, 0);
    high = high || v > (INT32_MAX / 4) * 3;
    seen.insert(v);
  }
  EXPECT_TRUE(high);
  // A thousand draws from 2^31 values should hardly ever repeat; many duplicates would mean few
  // distinct outputs.
  EXPECT_GT(seen.size(), 990u);
}

TEST(Ranrot, SmallRangeHitsEveryValue) {
  TRanrotW g;
  g.Seed(99);
  int counts[6] = {};
  for (int i = 0; i < 6000; ++i) {
    const int32_t v = g.Range(1, 6);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    ++counts[v - 1];
  }
  // 6000 draws over six values average 1000 apiece, so the bounds allow 20 percent either way.
  for (int c : counts) {
    EXPECT_GT(c, 800);
    EXPECT_LT(c, 1200);
  }
}

TEST(Ranrot, ProcessGeneratorFollowsItsSeed) {
  RanrotSeed(0);
  EXPECT_EQ(RanrotNext(), 0x8B910D6160217BDFull);
  RanrotSeed(0);
  EXPECT_EQ(RanrotRange(0, 99), 54);
}

}  // namespace
}  // namespace pelorin
