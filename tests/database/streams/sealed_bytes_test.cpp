// Bytes kept encrypted in memory under the process's key: any range reads back as it was given,
// wherever it starts and ends within the cipher blocks, and the kept form is not the clear one.
#include "database/streams/sealed_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace pelorin {
namespace {

SecureBuffer Pattern(size_t size) {
  SecureBuffer bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(SealedBytes, EveryRangeReadsBackAsItWasGiven) {
  constexpr size_t kSize = 1000;  // not a whole number of cipher blocks
  const SecureBuffer clear = Pattern(kSize);
  const TSealedBytes sealed(clear.Clone());
  ASSERT_EQ(sealed.size(), kSize);
  EXPECT_NE(std::memcmp(sealed.Sealed().data(), clear.data(), 64), 0);
  EXPECT_TRUE(sealed.Open().EqualsConstantTime(clear.span()));

  struct Range {
    size_t offset, count;
  };
  const Range ranges[] = {{0, 0},    {0, 1},    {0, 16},   {0, kSize}, {5, 3},
                          {5, 11},   {5, 12},   {15, 2},   {16, 16},   {17, 40},
                          {31, 500}, {984, 16}, {990, 10}, {999, 1},   {kSize, 0}};
  for (const Range& range : ranges) {
    SCOPED_TRACE(testing::Message() << range.offset << "+" << range.count);
    std::vector<uint8_t> out(range.count + 1, 0xEE);
    sealed.ReadAt(range.offset, out.data(), range.count);
    EXPECT_EQ(std::memcmp(out.data(), clear.data() + range.offset, range.count), 0);
    EXPECT_EQ(out[range.count], 0xEE);  // nothing written beyond the range
  }
  // Reading on piece by piece, as a stream does, gives the same bytes.
  std::vector<uint8_t> pieces(kSize);
  for (size_t at = 0; at < kSize; at += 13) {
    sealed.ReadAt(at, pieces.data() + at, std::min<size_t>(13, kSize - at));
  }
  EXPECT_EQ(std::memcmp(pieces.data(), clear.data(), kSize), 0);

  uint8_t byte = 0;
  EXPECT_THROW(sealed.ReadAt(kSize, &byte, 1), std::out_of_range);
  EXPECT_THROW(sealed.ReadAt(kSize + 1, &byte, 0), std::out_of_range);
}

// Two objects never share a key stream: equal bytes are kept differently, and neither's key
// stream opens the other.
TEST(SealedBytes, EqualBytesAreKeptDifferently) {
  const SecureBuffer clear = Pattern(300);
  const TSealedBytes one(clear.Clone());
  const TSealedBytes two(clear.Clone());
  EXPECT_FALSE(one.Sealed().EqualsConstantTime(two.Sealed().span()));
  EXPECT_TRUE(one.Open().EqualsConstantTime(clear.span()));
  EXPECT_TRUE(two.Open().EqualsConstantTime(clear.span()));
  const TSealedBytes empty{SecureBuffer()};
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.Open().empty());
}

}  // namespace
}  // namespace pelorin
