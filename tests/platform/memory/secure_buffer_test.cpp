// The wiped buffer.
#include "platform/memory/secure_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

namespace pelorin {
namespace {

TEST(SecureBufferTest, ShrinkingWipesTheTailInsideTheBlock) {
  SecureBuffer buffer(std::string_view("secret-password"));
  const uint8_t* block = buffer.data();
  buffer.resize(6);
  EXPECT_EQ(buffer.view(), "secret");
  // The bytes cut off still belong to the buffer's block (capacity): they must be zero.
  ASSERT_GE(buffer.capacity(), 15u);
  for (size_t i = 6; i < 15; ++i) EXPECT_EQ(block[i], 0) << i;
  buffer.resize(8);
  EXPECT_EQ(buffer[7], 0) << "grown bytes are zero";
}

TEST(SecureBufferTest, AppendAssignMoveAndCompare) {
  SecureBuffer a({1, 2, 3});
  a.append(a.data(), a.size());  // from itself
  a.append(a.data() + 1, 2);
  for (int i = 0; i < 40; ++i) a.push_back(9);  // forces moves to larger blocks
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a[5], 3);
  EXPECT_EQ(a[6], 2);
  SecureBuffer b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.size(), 48u);
  SecureBuffer c = b.Clone();
  EXPECT_TRUE(c.EqualsConstantTime(b.span()));
  c[0] ^= 1;
  EXPECT_FALSE(c.EqualsConstantTime(b.span()));
  c.assign(c.data() + 1, 3);
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], 2);
  c.clear();
  EXPECT_EQ(c.capacity(), 0u);
}

}  // namespace
}  // namespace pelorin
