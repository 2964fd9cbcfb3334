/*
 * Checks the exact bytes of the fixed-size packet bodies the client sends. Text is stored as one
 * length byte, the characters, then zero padding up to the field's maximum, and the tests unpack
 * such fields through one shared reader that also checks the padding. Text that is too long is cut
 * to its maximum without splitting a UTF-8 character.
 */
#include "logclient/client_packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

std::string Field(const uint8_t* field, size_t max) {
  EXPECT_LE(field[0], max);
  // The padding starts right after the text: with a length of 4 and a maximum of 15, bytes 5 to 15
  // must be zero.
  for (size_t i = 1 + field[0]; i <= max; ++i) {
    EXPECT_EQ(field[i], 0) << "padding byte " << i;
  }
  return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
}

TEST(ClientPackets, ExactSizesAndLayout) {
  EXPECT_EQ(PackHello(true, 0x01020304), (std::array<uint8_t, 6>{1, 0, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(PackHello(false, 0), (std::array<uint8_t, 6>{}));

  const auto info = PackClientInfo("HOST", "Pelorin");
  EXPECT_EQ(Field(info.data(), 15), "HOST");
  EXPECT_EQ(Field(info.data() + 16, 80), "Pelorin");

  const SecureBuffer login = PackLogin("", "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  ASSERT_EQ(login.size(), 110u);
  EXPECT_EQ(Field(login.data(), 20), "");
  EXPECT_EQ(Field(login.data() + 21, 88), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");

  const auto attach = PackAttachService("LogSvc");
  EXPECT_EQ(attach[0], 1);
  EXPECT_EQ(Field(attach.data() + 1, 20), "LogSvc");
}

TEST(ClientPackets, FieldsAreCutToTheirMaximum) {
  const struct {
    std::string text;
    size_t max;
    std::string stored;
  } cases[] = {
      {"COMPUTER-NAME15", 15, "COMPUTER-NAME15"},   // exactly fills the field
      {"COMPUTER-NAME-16", 15, "COMPUTER-NAME-1"},  // one too many
      {std::string(81, 'a'), 80, std::string(80, 'a')},
      {std::string(100, 'u'), 20, std::string(20, 'u')},
      // Never half a UTF-8 character: "é" would be split at byte 15.
      {std::string(14, 'x') + "\xC3\xA9", 15, std::string(14, 'x')},
      {std::string(13, 'x') + "\xE2\x9C\x93", 15, std::string(13, 'x')},
  };
  for (const auto& c : cases) {
    // The 0xEE filler makes the padding check fail for an unused byte that PutShortString leaves
    // unwritten.
    std::vector<uint8_t> field(c.max + 1, 0xEE);
    PutShortString(field.data(), c.max, c.text);
    EXPECT_EQ(Field(field.data(), c.max), c.stored) << c.text;
  }
}

}  // namespace
}  // namespace pelorin
