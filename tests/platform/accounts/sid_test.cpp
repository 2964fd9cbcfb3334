/*
 * Holds the binary and text forms of security identifiers to fixed samples: each value is built
 * from its parts, written in both forms and read back from both. Malformed text or bytes must
 * yield no value instead of a wrong one. Comparison of raw byte strings is tested separately,
 * because it must also judge whether its inputs are well formed. The tests share no state, so
 * their order does not matter.
 */
#include "platform/accounts/sid.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hex_text.h"

namespace pelorin {
namespace {

using pelorin::testing::ToHex;

// Takes two digits at a time, so an odd last digit is dropped. A pair such as "zz" makes std::stoi
// throw, which fails the test that uses it.
std::string Unhex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The standard layout: revision, count, big-endian authority, little-endian sub-authorities.
TEST(Sid, BinaryLayoutAndText) {
  struct Case {
    Sid sid;
    const char* text;
    const char* hex;
  };
  // In the second row 02 counts the sub-authorities 1 and 1000, authority 22 is 0x16 at the end of
  // its six bytes, and 1000 = 0x3E8 is stored as e8030000. The third row would turn negative if
  // read as signed. The last row fills all six authority bytes and has no sub-authorities.
  const Case cases[] = {
      {Sid::Everyone(), "S-1-1-0", "010100000000000100000000"},
      {Sid::ForUser(1000), "S-1-22-1-1000", "010200000000001601000000e8030000"},
      {Sid::ForGroup(0xFFFFFFFEu), "S-1-22-2-4294967294", "010200000000001602000000feffffff"},
      {*Sid::Make(5, {21, 1, 2, 3, 500}), "S-1-5-21-1-2-3-500",
       "010500000000000515000000010000000200000003000000f4010000"},
      {*Sid::Make(0x123456789ABCull, {}), "S-1-20015998343868", "0100123456789abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.sid.ToString(), c.text);
    EXPECT_EQ(ToHex(c.sid.Bytes()), c.hex);
    // The round trip alone would miss a mistake that writer and reader share, hence the literals
    // above.
    EXPECT_EQ(Sid::FromBytes(c.sid.Bytes()), c.sid);
    EXPECT_EQ(Sid::Parse(c.text), c.sid);
  }
}

TEST(Sid, AccountSchemeIds) {
  EXPECT_EQ(Sid::ForUser(61001).UserId(), 61001u);
  EXPECT_FALSE(Sid::ForUser(61001).GroupId());
  // Id 0 is a real id and must come back as a value; an empty optional does not compare equal to
  // 0u.
  EXPECT_EQ(Sid::ForGroup(0).GroupId(), 0u);
  EXPECT_FALSE(Sid::ForGroup(0).UserId());
  EXPECT_TRUE(Sid::Everyone().IsEveryone());
  EXPECT_FALSE(Sid::Everyone().UserId());
  // Another authority or a longer SID is not an account of this system.
  EXPECT_FALSE(Sid::Parse("S-1-5-1-1000")->UserId());
  EXPECT_FALSE(Sid::Parse("S-1-22-1-1000-1")->UserId());
  // The first sub-authority must be 1 for a user and 2 for a group, so 3 is neither.
  EXPECT_FALSE(Sid::Parse("S-1-22-3-1000")->UserId());
  EXPECT_FALSE(Sid::Parse("S-1-22-3-1000")->GroupId());
}

TEST(Sid, RefusesMalformedText) {
  // One "-1" per round gives 16 and 15 sub-authorities, one above the limit and exactly on it.
  std::string too_many = "S-1-5";
  for (int i = 0; i < 16; ++i) too_many += "-1";
  std::string fifteen = "S-1-5";
  for (int i = 0; i < 15; ++i) fifteen += "-1";
  // The large numbers sit just past their ranges: 4294967296 is 2^32, 281474976710656 is 2^48, and
  // 18446744073709551616 is 2^64, which would wrap to 0 in a 64-bit sum. Signs and leading blanks
  // are here because the usual C number parsers accept them.
  const char* bad[] = {"",
                       "S",
                       "S-",
                       "S-1",
                       "S-1-",
                       "S-2-1-0",
                       "S-01-1-0x",
                       "S-1--1",
                       "S-1-1-x",
                       "S-1-1-0-",
                       "S-1-+1-0",
                       "S-1- 1-0",
                       " S-1-1-0",
                       "s-1-1-0",
                       "S-1-1-4294967296",
                       "S-1-281474976710656-0",
                       "S-1-1-0\n",
                       "S-1-1-18446744073709551616"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Sid::Parse(text));
  }
  EXPECT_FALSE(Sid::Parse(too_many));
  EXPECT_TRUE(Sid::Parse(fifteen));
  // The length 8 keeps the NUL inside the view; without it the text would be the valid "S-1-1-0".
  EXPECT_FALSE(Sid::Parse(std::string_view("S-1-1-0\0", 8)));
  EXPECT_FALSE(Sid::Make(Sid::kMaxAuthority + 1, {0}));
  EXPECT_FALSE(Sid::Make(5, std::vector<uint32_t>(16, 1)));
}

TEST(Sid, RefusesMalformedBytes) {
  const std::string everyone = Sid::Everyone().Bytes();
  // The row with 16 sub-authorities carries all of its 16 * 4 = 64 bytes, so only the limit on the
  // count can refuse it. The last row ends inside the eight-byte header.
  const std::string bad[] = {
      "",
      Unhex("0101000000000001"),                          // count says one, none there
      Unhex("010100000000000100000000ff"),                // a byte too many
      Unhex("020100000000000100000000"),                  // revision 2
      Unhex("0102000000000001000000000000"),              // half a sub-authority
      Unhex("0110000000000005") + std::string(64, '\0'),  // 16 sub-authorities
      everyone.substr(0, 7),
  };
  for (const std::string& bytes : bad) {
    SCOPED_TRACE(ToHex(bytes));
    EXPECT_FALSE(Sid::FromBytes(bytes));
  }
  EXPECT_TRUE(Sid::FromBytes(Unhex("0100000000000005")));  // no sub-authorities is well formed
}

TEST(Sid, EqualSidMatchesOnlyWellFormedEqualValues) {
  const std::string alice = Sid::ForUser(61001).Bytes();
  EXPECT_TRUE(EqualSid(alice, Sid::ForUser(61001).Bytes()));
  EXPECT_FALSE(EqualSid(alice, Sid::ForGroup(61001).Bytes()));
  EXPECT_FALSE(EqualSid(alice, Sid::ForUser(61002).Bytes()));
  // Identical strings are still not equal when they are no SIDs, so a plain byte comparison would
  // fail here.
  EXPECT_FALSE(EqualSid("", ""));
  EXPECT_FALSE(EqualSid("junk", "junk"));
  EXPECT_FALSE(EqualSid(alice + "x", alice + "x"));
}

}  // namespace
}  // namespace pelorin
