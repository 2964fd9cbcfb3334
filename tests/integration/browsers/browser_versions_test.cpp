#include "integration/browsers/browser_versions.h"

#include <gtest/gtest.h>

namespace pelorin::browsers {
namespace {

TEST(BrowserVersionsTest, VersionNumbers) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"1.5", 0x01050000},
      {"1.0.7", 0x01000007},
      {"2.0.0.20", 0x02000000},       // a fourth group is ignored
      {"2.0", 0x02000000},            // equal to the one above
      {"", 0},                        // nothing: every group 0
      {"3.6.300", 0x03060000 | 255},  // the third group is limited to 255
      {"1.65537", 0x01010000},        // the second group modulo 65536
      {"1.300", static_cast<int32_t>(((1u << 8) | 300u) << 16)},  // b overlaps a's bits
      {"200.1", static_cast<int32_t>(0xC8010000u)},  // bits beyond 32 are lost, the sign set
      {"1.5b2", 0x01050002},                         // letters separate groups like points
      {"99999999999.2.3", 0x00020003},               // a group too large for 32 bits counts 0
      {"x1.2", 0x00010002},  // no digits at the start: the first group is empty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionToInt(c.text), c.expected) << c.text;
  }
}

TEST(BrowserVersionsTest, NamesSplitAtTheirFirstDigit) {
  const struct {
    const char* text;
    const char* product;
    const char* version;
  } cases[] = {
      {"Mozilla Firefox 1.5.0.4", "Mozilla Firefox", "1.5.0.4"},
      {"  Netscape Browser   8.1 (en)", "Netscape Browser", "8.1 (en)"},
      {"SeaMonkey", "SeaMonkey", ""},
      {"2.0", "", "2.0"},
  };
  for (const auto& c : cases) {
    const ProductVersion split = SplitProductVersion(c.text);
    EXPECT_EQ(split.product, c.product) << c.text;
    EXPECT_EQ(split.version, c.version) << c.text;
  }
}

TEST(BrowserVersionsTest, FirefoxFromOneFiveKeepsTheExtensionInTheUsersFolder) {
  EXPECT_TRUE(IsNewFirefox("Mozilla Firefox 1.5"));
  EXPECT_TRUE(IsNewFirefox("mozilla firefox 3.6.28"));
  EXPECT_FALSE(IsNewFirefox("Mozilla Firefox 1.0.7"));
  EXPECT_FALSE(IsNewFirefox("Mozilla Firefox"));  // no digits: version 0
  EXPECT_FALSE(IsNewFirefox("Netscape Browser 8.1"));
  EXPECT_EQ(NameVersion("Mozilla Firefox"), 0);
}

}  // namespace
}  // namespace pelorin::browsers
