#include "crypto/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

struct DecodeCase {
  const char* text;
  std::string expected;
};

class Base64DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, DecodesAsTheLenientRulesSay) {
  EXPECT_EQ(Base64DecodeString(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64DecodeTest,
    ::testing::Values(DecodeCase{"QUJD", "ABC"}, DecodeCase{"QUI=", "AB"}, DecodeCase{"QQ==", "A"},
                      // An "=" inside the text ends only its own group.
                      DecodeCase{"QQ==QUJD", "AABC"},
                      // Characters after the last whole group are dropped.
                      DecodeCase{"QUJDRA", "ABC"},
                      // Stray characters keep the slot value of the previous group: CR and LF
                      // stand where Q and U stood, so "\r\nEV" decodes like "QUEV".
                      DecodeCase{"QUJD\r\nREVG", "ABCADD"}, DecodeCase{"====", "\xFF"},
                      DecodeCase{"", ""}, DecodeCase{"QUJ", ""},
                      // A stray character in the first group has no earlier slot: it counts 0.
                      DecodeCase{"-UJD", std::string("\x01\x42\x43", 3)},
                      DecodeCase{"SGVsbG8sIHdvcmxkIQ==", "Hello, world!"}));

TEST(Base64Encode, StandardAlphabetAndPadding) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF", 3), "+/+/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64EncodeString(c.in), c.out) << c.in;
  }
}

TEST(Base64Encode, LengthIsFourCharactersPerStartedGroup) {
  for (size_t n = 0; n < 10; ++n) {
    const std::string in(n, 'x');
    std::string out((n + 2) / 3 * 4, '?');
    EXPECT_EQ(Base64Encode(in.data(), out.data(), n), (n + 2) / 3 * 4);
    EXPECT_EQ(out.find('?'), std::string::npos);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t n = 0; n <= all.size(); n += 17) {
    const std::string part = all.substr(0, n);
    EXPECT_EQ(Base64DecodeString(Base64EncodeString(part)), part);
  }
}

}  // namespace
}  // namespace pelorin
