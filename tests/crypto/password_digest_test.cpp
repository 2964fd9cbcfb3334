/*
 * Checks the raw and Base64 forms of a SHA-1 password digest against fixed answers, and a
 * comparison that returns true for equal values. The cases concentrate on zero bytes, UTF-8 text
 * and unequal lengths.
 */
#include "crypto/password_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hex_text.h"

namespace pelorin {
namespace {

using pelorin::testing::ToHex;

TEST(PasswordDigest, RawAndBase64Forms) {
  const struct {
    std::string text;
    const char* hex;
    const char* base64;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "2jmj7l5rSw0yVb/vlWAYkK/YBwk="},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="},
      // A zero byte inside the text counts: the whole length is hashed.
      {std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8", nullptr},
  };
  for (const auto& c : cases) {
    const std::string raw = Sha1Digest(c.text);
    ASSERT_EQ(raw.size(), 20u);
    EXPECT_EQ(ToHex(raw), c.hex);
    if (c.base64 != nullptr) {
      EXPECT_EQ(Sha1DigestBase64(c.text), c.base64);
    }
    const std::string text64 = Sha1DigestBase64(c.text);
    // Base64 turns 20 bytes into six full groups of three plus two left over: 7 * 4 = 28
    // characters, the last one padding.
    EXPECT_EQ(text64.size(), 28u);
    EXPECT_EQ(text64.back(), '=');
  }
  // Were the text cut at its zero byte, both sides would hash just "a".
  EXPECT_NE(Sha1Digest(std::string("a\0b", 3)), Sha1Digest("a"));
}

TEST(PasswordDigest, NonAsciiPasswordsAreHashedAsUtf8) {
  // "pässwörd" as UTF-8 bytes; the Latin-1 bytes of the same word give another digest.
  EXPECT_EQ(ToHex(Sha1Digest("p\xC3\xA4ssw\xC3\xB6rd")),
            "f517ddf1d32a112ff1ad55c66d1b12cb38e7e8f7");
  EXPECT_NE(Sha1Digest("p\xC3\xA4ssw\xC3\xB6rd"), Sha1Digest("p\xE4ssw\xF6rd"));
}

TEST(ConstantTimeEquals, ComparesWholeValues) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("digest", "digest"));
  EXPECT_FALSE(ConstantTimeEquals("digest", "digesT"));
  EXPECT_FALSE(ConstantTimeEquals("digest", "diges"));
  // The lengths are 2 and 1, so the extra zero byte must count as a difference.
  EXPECT_FALSE(ConstantTimeEquals(std::string("a\0", 2), "a"));
}

}  // namespace
}  // namespace pelorin
