/*
 * Writes icon lists through an encrypted stream, decrypts the result and compares it with byte
 * strings put together by hand, then loads such strings back into a list. Written encrypts
 * whatever its callback writes, Plain turns a container back into its values, and ContainerOf
 * wraps hand-made values so that LoadFromStream can be fed damaged input too. The last test needs
 * no stream: it checks how a list copies, deletes and finds icons by GUID.
 */
#include <gtest/gtest.h>

#include "database/attachments/icon_list.h"
#include "database/file/database_damaged.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "platform/system/guid.h"

namespace pelorin {
namespace {

const std::string kIds(1, '\x09');

// Copies the integer's bytes as they lie in memory, so the expected strings follow the byte order
// of the machine running the test.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The encrypted values written by f, as one byte sequence (read back through a container).
template <typename F>
std::string Written(F f) {
  TStdMemoryStream out;
  {
    TCryptStream c(out, "pw", kIds, false);
    f(c);
    c.Finish();
  }
  return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
}

// The length is not known beforehand, so bytes are read singly until the read throws. A failure
// midway therefore shows up as a shorter string in the caller's comparison.
std::string Plain(const std::string& container) {
  TStdMemoryStream in;
  in.WriteBuffer(container.data(), container.size());
  in.SetPosition(0);
  TCryptStream c(in, "pw", "", false);
  std::string out;
  char ch;
  try {
    for (;;) {
      c.ReadData(&ch, 1, false);
      out += ch;
    }
  } catch (const Exception&) {
  }
  return out;
}

std::string ContainerOf(const std::string& values) {
  return Written([&](TCryptStream& c) {
    if (!values.empty()) c.WriteData(values.data(), static_cast<int32_t>(values.size()), false);
  });
}

TGuid G(uint8_t n) {
  TGuid g{};
  g.bytes.fill(n);
  return g;
}

class IconsTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterDefaultCryptAlgorithms(); }
};

TEST_F(IconsTest, TheLayoutComesBackByteForByte) {
  TIconList icons;
  icons.Add("ICO-32-bit", "ICO-24", nullptr);
  const TGuid second = G(7);
  icons.Add(std::string("\0\0\1\0", 4), "", &second);
  const std::string values = Plain(Written([&](TCryptStream& c) { icons.SaveToStream(c); }));
  // Each block size counts its own four bytes: "ICO-32-bit" has 10 characters and gives 14, an
  // empty icon gives 4. The GUIDs follow after the blocks of both icons. The first icon was added
  // without a GUID, so the expected one is taken from the list.
  EXPECT_EQ(values,
            U32(2) + U32(14) + "ICO-32-bit" + U32(10) + "ICO-24" + U32(8) +
                std::string("\0\0\1\0", 4) + U32(4) +
                std::string(reinterpret_cast<const char*>(icons.GuidOf(0)->bytes.data()), 16) +
                std::string(16, '\x07'));
  TStdMemoryStream in;
  const std::string container = ContainerOf(values);
  in.WriteBuffer(container.data(), container.size());
  in.SetPosition(0);
  TCryptStream c(in, "pw", "", false);
  TIconList back;
  back.LoadFromStream(c);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetIcon1(0), "ICO-32-bit");
  EXPECT_EQ(back.GetIcon2(0), "ICO-24");
  EXPECT_EQ(back.GetIcon1(1), std::string("\0\0\1\0", 4));
  EXPECT_EQ(back.GetIcon2(1), "");
  EXPECT_EQ(*back.GuidOf(1), second);
  // An index past the end gives an empty string.
  EXPECT_EQ(back.GetIcon1(2), "");

  // No icons: the single count.
  TIconList none;
  EXPECT_EQ(Plain(Written([&](TCryptStream& s) { none.SaveToStream(s); })), U32(0));
}

TEST_F(IconsTest, DamagedBlocksAreRejectedWithoutHugeAllocations) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"block size below 4", U32(1) + U32(3)},
      {"block size 0", U32(1) + U32(0) + U32(4)},
      {"block past the data", U32(1) + U32(0xFFFFFFF0) + "tiny"},
      {"second block missing", U32(1) + U32(5) + "x"},
      {"guids missing", U32(1) + U32(4) + U32(4) + std::string(10, 'g')},
      {"huge count", U32(0xFFFFFFFF) + U32(4) + U32(4)},
  };
  for (const auto& [name, values] : cases) {
    SCOPED_TRACE(name);
    const std::string container = ContainerOf(values);
    TStdMemoryStream in;
    in.WriteBuffer(container.data(), container.size());
    in.SetPosition(0);
    TCryptStream c(in, "pw", "", false);
    TIconList icons;
    // An entry present beforehand shows that a failed load leaves the list empty, with neither old
    // nor partly read icons.
    icons.Add("keep?", "no", nullptr);
    EXPECT_THROW(icons.LoadFromStream(c), Exception);
    EXPECT_EQ(icons.GetCount(), 0);
  }
}

TEST_F(IconsTest, CopyAssignAndDelete) {
  TIconList source;
  const TGuid a = G(1), b = G(2), c = G(3);
  source.Add("a1", "a2", &a);
  source.Add("dup", "dup", &a);
  source.Add("b1", "b2", &b);
  TIconList target;
  target.Assign(source);
  ASSERT_EQ(target.GetCount(), 2);  // the second icon of GUID a is left out
  EXPECT_EQ(target.GetIcon1(1), "b1");
  // Index 2 of the source is b, whose GUID the target already holds, so nothing is added.
  EXPECT_EQ(target.CopyIcon(source, 2), -1);
  target.Add("c1", "c2", &c);
  // Removing a moves b to index 0 and c to 1; icons and GUIDs must shift together.
  target.Delete(0);
  ASSERT_EQ(target.GetCount(), 2);
  EXPECT_EQ(*target.GuidOf(0), b);
  EXPECT_EQ(target.GetIcon2(1), "c2");
  EXPECT_EQ(target.IndexOfGuid(a), -1);
  EXPECT_EQ(target.IndexOfGuid(c), 1);
}

}  // namespace
}  // namespace pelorin
