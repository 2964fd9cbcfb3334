// The container's bytes handed out for reading in place: what DirectBytes shows in each kind of
// container, and that taking them moves the container on exactly as reading the values would.
#include <gtest/gtest.h>

#include <string>

#include "crypto/rijndael.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/support/container_helpers.h"

namespace pelorin {
namespace {

using testing::Load;
using testing::U32;
using testing::WriteContainer;
using testing::WriteOptions;

const std::string kPassword = "correct horse";

std::string Shown(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class CryptStreamDirectTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCryptAlgorithm(TDCP_rijndael::StaticClass()); }
};

TEST_F(CryptStreamDirectTest, InMemorySectionsAreShownAndTakenLikeValues) {
  const std::string container =
      WriteContainer({{U32(1) + "plain", true}, {U32(2) + "secret", false}});
  TStdMemoryStream in;
  Load(in, container);
  TCryptStream c(in, kPassword, "", true);
  // Nothing is shown before reading has started.
  EXPECT_TRUE(c.DirectBytes(true).empty());
  EXPECT_TRUE(c.DirectBytes(false).empty());
  EXPECT_EQ(c.ReadValue<uint32_t>(true), 1u);
  EXPECT_EQ(c.ReadValue<uint32_t>(false), 2u);
  EXPECT_EQ(Shown(c.DirectBytes(true)), "plain");
  EXPECT_EQ(Shown(c.DirectBytes(false)), "secret");
  c.TakePlainDirect(2);
  c.TakeEncryptedDirect(3);
  EXPECT_EQ(c.DataCount(), 4 + 3);
  std::string rest(3, '\0');
  c.ReadData(rest.data(), 3, true);
  EXPECT_EQ(rest, "ain");
  c.ReadData(rest.data(), 3, false);
  EXPECT_EQ(rest, "ret");
  EXPECT_TRUE(c.DirectBytes(true).empty());
  EXPECT_THROW(c.TakePlainDirect(1), EReadError);
  EXPECT_THROW(c.TakeEncryptedDirect(1), EReadError);
}

TEST_F(CryptStreamDirectTest, WithoutPasswordEncryptedValuesShowAsZeros) {
  const std::string container =
      WriteContainer({{U32(1) + "plain", true}, {U32(2) + "secret", false}});
  TStdMemoryStream in;
  Load(in, container);
  TCryptStream c(in, "", "", true);
  EXPECT_EQ(c.ReadValue<uint32_t>(true), 1u);
  EXPECT_EQ(Shown(c.DirectBytes(false)), std::string(TCryptStream::kDirectZeroBytes, '\0'));
  c.TakeEncryptedDirect(TCryptStream::kDirectZeroBytes);
  EXPECT_EQ(c.DataCount(), static_cast<int64_t>(TCryptStream::kDirectZeroBytes));
  EXPECT_THROW(c.TakeEncryptedDirect(TCryptStream::kDirectZeroBytes + 1), EReadError);
  EXPECT_EQ(Shown(c.DirectBytes(true)), "plain");
}

// Containers whose values must go through ReadData show nothing: without a plain section
// (values streamed from the decompressor) and with the encrypted values counted.
TEST_F(CryptStreamDirectTest, StreamedOrCountedValuesAreNotShown) {
  for (const bool counted : {false, true}) {
    WriteOptions options;
    options.plainSection = counted;
    const std::string container =
        WriteContainer({{U32(1) + "plain", true}, {U32(2) + "secret", false}}, options);
    TStdMemoryStream in;
    Load(in, container);
    TCryptStream c(in, kPassword, "", counted);
    int32_t progress = 0;
    if (counted) c.SetOnProgress([&](int32_t count) { progress += count; }, 0);
    EXPECT_EQ(c.ReadValue<uint32_t>(true), 1u);
    EXPECT_EQ(Shown(c.DirectBytes(true)), counted ? "plain" : "") << counted;
    EXPECT_TRUE(c.DirectBytes(false).empty()) << counted;
    EXPECT_THROW(c.TakeEncryptedDirect(1), EReadError) << counted;
    EXPECT_EQ(progress, 0);
  }
}

}  // namespace
}  // namespace pelorin
