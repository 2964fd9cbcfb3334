// Stored containers written by this program: files saved today must stay readable, so the
// fixed choices of the format (the length mask, the first-block scramble) may never change.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/container_helpers.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

// The stored files open only under exactly this text, and a change of one letter's case is already
// a wrong password in the test below.
const char* const kFixturePassword = "Pelorin fixture";

// The stored files hold this text, so the line format and the counts passed in (2000 and 1500)
// must stay as they are. Record 7 reads "Record 0007: user=name0007;" and so on.
std::string Records(int n) {
  std::string s;
  char line[128];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "Record %04d: user=name%04d; url=https://example.com/%04d\n",
                  i, i, i);
    s += line;
  }
  return s;
}

// A file that can't be opened is reported without ending the test. The function then returns an
// empty string, and the reads that follow fail too.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(PELORIN_TEST_DATA) + "/database/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ContainerFixture : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override { RegisterDefaultCryptAlgorithms(); }
  ManualClock clock_{50000};
  // Declared after the clock it refers to, so it is destroyed first and the override ends while
  // the clock still exists.
  ScopedClockOverride useClock_{clock_};
};

TEST_P(ContainerFixture, DatabaseBodyReadsWithAndWithoutPassword) {
  const uint8_t level = GetParam();
  const std::string file =
      Fixture("container_level" + std::to_string(level) + "_plain_section.bin");
  // Without the password an encrypted string has a zero length and comes back empty, and an
  // encrypted byte reads as 0. The plain values must be the same in both rounds.
  for (const bool withPassword : {true, false}) {
    TStdMemoryStream in;
    testing::Load(in, file);
    TCryptStream c(in, withPassword ? kFixturePassword : "", "", true);
    c.SetLevel(level);
    EXPECT_EQ(c.ReadString(true), "Fixture database");
    EXPECT_EQ(c.ReadString(true), "Description");
    EXPECT_EQ(c.ReadValue<uint8_t>(false), withPassword ? 1 : 0);
    EXPECT_EQ(c.ReadString(false), withPassword ? "encrypted text" : "");
    EXPECT_EQ(c.ReadValue<uint32_t>(true), 0x01020304u);
    EXPECT_EQ(c.ReadString(false), withPassword ? Records(2000) : "");
    // The constructor got no cipher ids, so this one comes from the file, and it is known even
    // without a password.
    EXPECT_EQ(c.Algorithms(), std::string(1, '\x09'));
  }
  TStdMemoryStream in;
  testing::Load(in, file);
  // Differs from the right password only in its capital F.
  TCryptStream c(in, "Pelorin Fixture", "", true);
  c.SetLevel(level);
  // The whole encrypted part is inflated by the first read, so that is where it fails.
  EXPECT_THROW(c.ReadString(true), EPasswordIncorrect);
}

INSTANTIATE_TEST_SUITE_P(Levels, ContainerFixture, ::testing::Values(uint8_t{1}, uint8_t{2}));

TEST(ContainerFixtureAttachment, ContentReadsBackAndAWrongPasswordIsReported) {
  RegisterDefaultCryptAlgorithms();
  const std::string file = Fixture("container_level2_attachment.bin");
  const std::string expected = Records(1500);
  {
    TStdMemoryStream in;
    testing::Load(in, file);
    TCryptStream c(in, kFixturePassword, "", false);
    std::string content(expected.size(), '\0');
    // The content has no length in front of it, so the reader must already know its size.
    c.ReadData(content.data(), static_cast<int32_t>(content.size()), false);
    EXPECT_EQ(content, expected);
  }
  TStdMemoryStream in;
  testing::Load(in, file);
  TCryptStream c(in, "other", "", false);
  std::string content(expected.size(), '\0');
  EXPECT_THROW(c.ReadData(content.data(), static_cast<int32_t>(content.size()), false),
               EPasswordIncorrect);
}

}  // namespace
}  // namespace pelorin
