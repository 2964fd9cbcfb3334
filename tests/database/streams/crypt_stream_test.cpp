/*
 * Writes containers into memory, reads them back and compares the values, the bytes and the error
 * messages with what the format demands. A container is a cipher list, an optional compressed
 * plain section, a count of encrypted bytes and the compressed, encrypted part. Most tests run
 * over the four combinations of plain section and level, which the reader must be told because the
 * container doesn't state them. Damaged input comes from cutting or flipping bytes of a good
 * container, or is put together by hand without a cipher. Delays run on a manual clock.
 */
#include "database/streams/crypt_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/rijndael.h"
#include "crypto/sha256.h"
#include "database/streams/cipher_buffer_stream.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/container_helpers.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

using testing::Bytes;
using testing::kRijndael;
using testing::Load;
using testing::RawContainer;
using testing::ReadContainer;
using testing::Text;
using testing::U32;
using testing::Value;
using testing::WriteContainer;
using testing::WriteOptions;

const std::string kPassword = "correct horse";

// Registers the two ciphers the tests use, ids 9 (Rijndael) and 5 (Blowfish). Id 7 must stay
// unregistered, because one test needs an id that can't be found.
class CryptStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCryptAlgorithm(TDCP_rijndael::StaticClass());
    RegisterCryptAlgorithm(TDCP_blowfish::StaticClass());
  }
  // No test waits for real: a wrong password's delay runs on this clock.
  ManualClock clock_{100000};
  // Must come after the clock it refers to, so that it is destroyed before it.
  ScopedClockOverride useClock_{clock_};
};

// Repeatable pseudo-random bytes that zlib can hardly shrink, so large values stay large in the
// file. Each byte is taken from bits 23 to 30 of the seed, since the low bits of such a generator
// repeat after short periods.
std::string Noise(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 23);
  }
  return s;
}

// Reference data made by zlib itself, independent of the container code. The buffer starts at
// zlib's worst-case size, and compress2 puts the real length into the same variable, to which the
// string is then cut.
std::string Zlib(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), data.size(), level),
            Z_OK);
  out.resize(size);
  return out;
}

// The expected result of a full read with the right password. Reading without one gives zeros for
// the encrypted values, so those tests build their expectation themselves.
std::vector<std::string> Payloads(const std::vector<Value>& values) {
  std::vector<std::string> out;
  for (const Value& v : values) out.push_back(v.bytes);
  return out;
}

// The shapes of value sequences the tests run through every layout.
const std::vector<std::vector<Value>>& Shapes() {
  // The order matters: a test below takes shape 5 by its index, and the test without a password
  // starts at shape 1 to leave out the empty one. Empty values and repeated switches between plain
  // and encrypted check that both parts keep their own position.
  static const std::vector<std::vector<Value>> shapes = {
      {},
      {{"name", true}},
      {{"secret", false}},
      {{"a", true}, {"b", false}, {"c", true}, {"d", true}, {"e", false}, {"f", false}},
      {{"", true}, {"", false}, {"x", false}, {"", true}},
      {{Text(70000, 1), false}, {"between", true}, {Text(140000, 2), false}, {"end", true}},
      {{Noise(200000, 3), false}, {Noise(100000, 4), true}},
  };
  return shapes;
}

// The two settings a reader can't find in the container. Writer and reader must be given the same
// pair.
struct Layout {
  bool plainSection;
  uint8_t level;
};
const Layout kLayouts[] = {{true, 2}, {false, 2}, {true, 1}, {false, 1}};

// ---------------------------------------------------------------------------------------------

TEST_F(CryptStreamTest, ValuesComeBackInTheirOrderInEveryLayout) {
  // Shape 0 is included here: a container without a single value must still be written and read
  // without an error.
  for (const Layout& layout : kLayouts) {
    for (size_t s = 0; s < Shapes().size(); ++s) {
      const auto& shape = Shapes()[s];
      WriteOptions o;
      o.plainSection = layout.plainSection;
      o.level = layout.level;
      const std::string file = WriteContainer(shape, o);
      EXPECT_EQ(ReadContainer(file, shape, kPassword, layout.plainSection, layout.level),
                Payloads(shape))
          << "shape " << s << " plain " << layout.plainSection << " level " << +layout.level;
    }
  }
}

TEST_F(CryptStreamTest, WithoutPasswordPlainValuesAreReadAndEncryptedOnesAreZero) {
  for (const uint8_t level : {uint8_t{1}, uint8_t{2}}) {
    // Shape 0 is left out because it makes no read call, so nothing would move the outer stream to
    // the count field checked below.
    for (size_t s = 1; s < Shapes().size(); ++s) {
      const auto& shape = Shapes()[s];
      WriteOptions o;
      o.level = level;
      const std::string file = WriteContainer(shape, o);
      TStdMemoryStream in;
      Load(in, file);
      TCryptStream c(in, "", "", true);
      c.SetLevel(level);
      uint32_t encryptedBytes = 0;
      for (const Value& v : shape) {
        // Filled with a byte that isn't zero, so the zeros expected for an encrypted value must
        // have been written by ReadData and can't be left over from the buffer.
        std::string got(v.bytes.size(), '\x7F');
        c.ReadData(got.data(), static_cast<int32_t>(got.size()), v.plain);
        EXPECT_EQ(got, v.plain ? v.bytes : std::string(v.bytes.size(), '\0'));
        // Sums what the count field must hold. In shape 3 the values b, e and f are encrypted, so
        // the field holds 3.
        if (!v.plain) encryptedBytes += static_cast<uint32_t>(v.bytes.size());
      }
      // Nothing of the encrypted part was read: the outer stream stands at the count field.
      const auto at = static_cast<size_t>(in.Position());
      ASSERT_LE(at + 4, file.size()) << s;
      EXPECT_EQ(file.substr(at, 4), U32(encryptedBytes)) << "shape " << s;
    }
  }
}

TEST_F(CryptStreamTest, WithoutPasswordTheEncryptedPartMayBeAnything) {
  const std::vector<Value> shape = {{"plain one", true}, {"hidden", false}, {"plain two", true}};
  std::string file = WriteContainer(shape);
  TStdMemoryStream probe;
  Load(probe, file);
  {
    TCryptStream c(probe, "", "", true);
    // Skipping 13 of the 18 plain bytes is enough to have the whole plain section read. The outer
    // stream then stands right behind it, at the count field.
    c.Skip(13, true);
  }
  const auto at = static_cast<size_t>(probe.Position());
  // Overwrites the count, the block length and the encrypted data alike. Reading without a
  // password must depend on none of them.
  std::fill(file.begin() + static_cast<ptrdiff_t>(at), file.end(), '\xEE');
  EXPECT_EQ(ReadContainer(file, shape, "", true),
            (std::vector<std::string>{"plain one", std::string(6, '\0'), "plain two"}));
}

TEST_F(CryptStreamTest, PlainFlagWithoutPlainSectionGoesToTheEncryptedPart) {
  const std::vector<Value> shape = {{"flagged plain", true}, {"secret", false}};
  WriteOptions o;
  o.plainSection = false;
  const std::string file = WriteContainer(shape, o);
  EXPECT_EQ(file.find("flagged plain"), std::string::npos);
  EXPECT_EQ(ReadContainer(file, shape, kPassword, false), Payloads(shape));
  // With no plain section to go to, the flagged value is encrypted like the other one, so without
  // a password both come back as zeros, 13 and 6 bytes long.
  EXPECT_EQ(ReadContainer(file, shape, "", false),
            (std::vector<std::string>{std::string(13, '\0'), std::string(6, '\0')}));
}

// The first block is filled up to the requested minimum, rounded up to whole 16-byte cipher blocks
// and held to 65536 bytes: 100 becomes 112, and 70000 becomes 65536.
TEST_F(CryptStreamTest, EmptyEncryptedPartStillWritesOnePaddedBlock) {
  struct Case {
    int32_t minFirstBlock;
    uint32_t expectedBlock;
  } cases[] = {
      {8192, 8192},
      {0, 16},  // zlib's 8 bytes for no data, rounded up to a cipher block
      {100, 112},
      {70000, 65536},
  };
  for (const Case& c : cases) {
    for (const bool plainSection : {true, false}) {
      WriteOptions o;
      o.minFirstBlock = c.minFirstBlock;
      o.plainSection = plainSection;
      const std::vector<Value> shape =
          plainSection ? std::vector<Value>{{"only plain", true}} : std::vector<Value>{{"", false}};
      const std::string file = WriteContainer(shape, o);
      // Behind the count stand the masked length and the block, and nothing else.
      const size_t lengthAt = file.size() - c.expectedBlock - 4;
      uint32_t masked = 0;
      // Copied instead of read through a pointer, since the offset need not be aligned for a
      // 32-bit value.
      std::memcpy(&masked, file.data() + lengthAt, 4);
      EXPECT_EQ(masked ^ TCipherBufferStream::kLengthMask, c.expectedBlock) << c.minFirstBlock;
      // The padding isn't counted: the count covers the values' bytes, and here there are none.
      EXPECT_EQ(file.substr(lengthAt - 4, 4), U32(0)) << "count";
      EXPECT_EQ(ReadContainer(file, shape, kPassword, plainSection), Payloads(shape));
    }
  }
}

// Only level 2 can have anything behind it (the attachment archive came with it): at level 1
// the last partial cipher block is told apart only by the end of the stream.
TEST_F(CryptStreamTest, BytesBehindTheContainerAreHarmless) {
  const std::vector<Value> shape = Shapes()[5];
  for (const Layout& layout : kLayouts) {
    if (layout.level == 1) continue;
    WriteOptions o;
    o.plainSection = layout.plainSection;
    o.level = layout.level;
    const std::string file = WriteContainer(shape, o);
    // The tails are shorter than a cipher block, longer than the largest first block, and a
    // complete zlib stream of their own. None of them may be taken for a continuation of the
    // encrypted part.
    for (const std::string& tail : {Noise(1, 9), Noise(70000, 10), Zlib("archive")}) {
      EXPECT_EQ(ReadContainer(file + tail, shape, kPassword, layout.plainSection, layout.level),
                Payloads(shape))
          << layout.plainSection << +layout.level << " tail " << tail.size();
    }
  }
}

TEST_F(CryptStreamTest, StringsSecretsValuesAndSkip) {
  TStdMemoryStream file;
  {
    TCryptStream c(file, kPassword, kRijndael, true);
    // Plain and encrypted values are mixed while writing, but each part is read in its own order.
    // That is why the plain byte written last can be read below after the encrypted values,
    // without regard to where it stood among them.
    c.WriteString("Database name", true);
    c.WriteString("", false);
    c.WriteValue<uint32_t>(0xA1B2C3D4u, false);
    c.WriteString("log server password", false);
    c.WriteString(Text(100000, 5), false);
    c.WriteValue<uint8_t>(1, true);
    c.Finish();
  }
  file.SetPosition(0);
  TCryptStream c(file, kPassword, "", true);
  EXPECT_EQ(c.ReadString(true), "Database name");
  EXPECT_EQ(c.ReadString(false), "");
  EXPECT_EQ(c.ReadValue<uint32_t>(false), 0xA1B2C3D4u);
  EXPECT_EQ(c.ReadSecret(false).view(), "log server password");
  // A string is stored as a four-byte length and then its bytes, so skipping one must cover both.
  c.Skip(4 + 100000, false);
  EXPECT_EQ(c.ReadValue<uint8_t>(true), 1);
  EXPECT_EQ(c.Algorithms(), kRijndael);
  // The four encrypted values have been used up by now, so a single further byte is already too
  // much.
  EXPECT_THROW(c.ReadValue<uint8_t>(false), EReadError);
}

// The three ways of reading a string give the same bytes and count the same encrypted bytes,
// whether the values come from memory, the decompressor or (without a password) as zeros.
TEST_F(CryptStreamTest, EveryWayOfReadingAStringGivesTheSame) {
  const std::vector<Value> strings = {
      {"Database name", true},  {"", false}, {"server", false}, {"", true}, {Text(70000, 8), false},
      {Text(1200000, 9), true},
  };
  for (const Layout& layout : kLayouts) {
    TStdMemoryStream file;
    {
      TCryptStream c(file, kPassword, kRijndael, layout.plainSection);
      c.SetLevel(layout.level);
      for (const Value& v : strings) c.WriteString(v.bytes, v.plain);
      c.Finish();
    }
    for (const std::string& password : {kPassword, std::string()}) {
      SCOPED_TRACE(::testing::Message() << "plain section " << layout.plainSection << " level "
                                        << +layout.level << " password " << !password.empty());
      // Each way reads from the start with a new stream, because the byte count checked at the end
      // belongs to one stream.
      for (int way = 0; way < 3; ++way) {
        file.SetPosition(0);
        TCryptStream c(file, password, "", layout.plainSection);
        c.SetLevel(layout.level);
        int64_t encrypted = 0;
        for (const Value& v : strings) {
          // The plain flag counts only where there is a plain section. Otherwise the value lies in
          // the encrypted part, is added to the count and needs the password.
          const bool inPlain = v.plain && layout.plainSection;
          const std::string expected = inPlain || !password.empty() ? v.bytes : "";
          // Text that must disappear: the overload that fills an existing string has to replace
          // what it holds, even when the value read is empty.
          std::string got = "left from before";
          if (way == 0) {
            got = c.ReadString(v.plain);
          } else if (way == 1) {
            c.ReadString(got, v.plain);
          } else {
            got = std::string(c.ReadSecret(v.plain).view());
          }
          EXPECT_EQ(got, expected) << way;
          // With a plain section and the password this gives 4 + 10 + 70004 = 70018 for the three
          // encrypted strings. Without the password only their lengths are read, as zeros, which
          // makes 12.
          if (!inPlain) encrypted += 4 + static_cast<int64_t>(expected.size());
        }
        EXPECT_EQ(c.DataCount(), encrypted) << way;
      }
    }
  }
  // A length beyond what is left fails and leaves the string empty.
  for (const bool plain : {true, false}) {
    // Written as raw bytes, this looks like a string that claims 100 bytes while only 5 follow.
    const std::string file = WriteContainer({{U32(100) + "short", plain}}, WriteOptions{});
    TStdMemoryStream in;
    Load(in, file);
    TCryptStream c(in, kPassword, "", true);
    std::string into = "left from before";
    EXPECT_THROW(c.ReadString(into, plain), EReadError) << plain;
    EXPECT_EQ(into, "") << plain;
  }
}

// A read that asks for more than is left must fail as a whole instead of delivering the part that
// is there.
TEST_F(CryptStreamTest, ReadingPastTheWrittenValuesFails) {
  for (const Layout& layout : kLayouts) {
    WriteOptions o;
    o.plainSection = layout.plainSection;
    o.level = layout.level;
    const std::string file = WriteContainer({{"abc", true}, {"defg", false}}, o);
    TStdMemoryStream in;
    Load(in, file);
    TCryptStream c(in, kPassword, "", layout.plainSection);
    c.SetLevel(layout.level);
    std::string got(3, '\0');
    c.ReadData(got.data(), 3, true);
    char more[8];
    // Four bytes are left, "defg", and five are asked for. Without a plain section both values lie
    // in one stream, and the first read has already taken "abc" from it, so the sum is the same.
    EXPECT_THROW(c.ReadData(more, 5, false), EReadError) << layout.plainSection << +layout.level;
  }
}

// Level 1 leaves nothing to the implementer: the bytes are zlib's stream at the default level
// encrypted in one CBC chain from the default IV under the SHA-256 of the password.
TEST_F(CryptStreamTest, LevelOneLayoutIsZlibThroughRijndaelCbc) {
  const std::string plain = "plain section";
  const std::string secret = Text(5000, 7) + "tail";
  // Builds the expected bytes from zlib and the cipher alone. Encryption works in place and keeps
  // the length, so a last partial cipher block stays partial and nothing is padded.
  auto expectedCipher = [&](const std::string& data) {
    std::string z = Zlib(data);
    TDCP_rijndael aes;
    aes.InitFromString(kPassword, TDCP_sha256::StaticClass());
    aes.EncryptCBC(z.data(), z.data(), z.size());
    return z;
  };
  WriteOptions o;
  o.level = 1;
  o.plainSection = false;
  // One cipher, its id 9, the count of uncompressed bytes and then the encrypted data. With no
  // plain section, nothing stands between the id and the count.
  EXPECT_EQ(WriteContainer({{secret, false}}, o), std::string("\x01\x09", 2) +
                                                      U32(static_cast<uint32_t>(secret.size())) +
                                                      expectedCipher(secret));
  o.plainSection = true;
  // The plain section comes between the cipher ids and the count: its uncompressed size, then a
  // zlib stream of its own that isn't encrypted.
  EXPECT_EQ(WriteContainer({{plain, true}, {secret, false}}, o),
            std::string("\x01\x09", 2) + U32(static_cast<uint32_t>(plain.size())) + Zlib(plain) +
                U32(static_cast<uint32_t>(secret.size())) + expectedCipher(secret));
}

TEST_F(CryptStreamTest, FirstCipherIdIsAppliedFirst) {
  const std::string secret = Text(3000, 11);
  WriteOptions o;
  o.level = 1;
  o.plainSection = false;
  // Ids are listed in the order in which writing applies them, so reading has to undo them from
  // the last to the first.
  o.algorithms = std::string("\x09\x05", 2);
  const std::string file = WriteContainer({{secret, false}}, o);
  ASSERT_EQ(file.substr(0, 3), std::string("\x02\x09\x05", 3));
  // Seven bytes stand in front of the data: the number of ciphers, two ids and the four-byte
  // count.
  std::string data = file.substr(7);
  // Undo the outer stage (Blowfish, next to the file), then Rijndael.
  TDCP_blowfish blowfish;
  TCryptStream::InitCipher(blowfish, kPassword);
  blowfish.DecryptCBC(data.data(), data.data(), data.size());
  TDCP_rijndael aes;
  TCryptStream::InitCipher(aes, kPassword);
  aes.DecryptCBC(data.data(), data.data(), data.size());
  EXPECT_EQ(data, Zlib(secret));

  // Taking the stages apart by hand proves their order for one layout; the round trips show that
  // writer and reader agree on it in all four.
  for (const Layout& layout : kLayouts) {
    o.plainSection = layout.plainSection;
    o.level = layout.level;
    const std::vector<Value> shape = {{"p", true}, {secret, false}};
    EXPECT_EQ(ReadContainer(WriteContainer(shape, o), shape, kPassword, layout.plainSection,
                            layout.level),
              Payloads(shape));
  }
}

TEST_F(CryptStreamTest, UnknownCipherIdIsReportedButPlainValuesStayReadable) {
  WriteOptions o;
  o.algorithms = std::string("\x07", 1);
  EXPECT_THROW(
      {
        try {
          WriteContainer({{"x", false}}, o);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), kCryptAlgorithmNotFound);
          // Thrown again so that the outer check sees it. The catch compares the text, the outer
          // check the type, and a write that doesn't throw fails there as well.
          throw;
        }
      },
      Exception);
  std::string file = WriteContainer({{"visible", true}, {"hidden", false}});
  // Byte 0 is the number of ciphers, so this replaces the only id.
  file[1] = '\x07';
  EXPECT_EQ(ReadContainer(file, {{"visible", true}}, "", true),
            std::vector<std::string>{"visible"});
  // Only the plain value is asked for, yet with a password the ciphers are looked up and the read
  // fails. Without one, just above, the same file gives its plain value.
  try {
    ReadContainer(file, {{"visible", true}}, kPassword, true);
    ADD_FAILURE() << "unknown id accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kCryptAlgorithmNotFound);
  }
}

// ---------------------------------------------------------------------------------------------
// Wrong passwords

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  // An empty result means that nothing was thrown, and then it can't match the message a test
  // expects.
  return "";
}

TEST_F(CryptStreamTest, WrongPasswordsAreReportedAsSuchWhateverInflateMakesOfThem) {
  const std::vector<Value> shape = {{"name", true}, {Text(20000, 12), false}, {"x", false}};
  for (const Layout& layout : kLayouts) {
    WriteOptions o;
    o.plainSection = layout.plainSection;
    o.level = layout.level;
    const std::string file = WriteContainer(shape, o);
    // Each wrong key turns the data into different garbage, and inflate stumbles over it in
    // different places. Many keys are tried because a single one would show only one of these
    // failures.
    for (int i = 0; i < 300; ++i) {
      const std::string wrong = "wrong " + std::to_string(i);
      EXPECT_EQ(
          MessageOf([&] { ReadContainer(file, shape, wrong, layout.plainSection, layout.level); }),
          kPasswordIncorrect)
          << wrong << " plain " << layout.plainSection << " level " << +layout.level;
    }
  }
}

// What the decompressor may meet behind a wrong key, built by hand (no cipher stage, so the
// bytes reach the decompressor as they are).
struct InflateFault {
  // Names the case in a failure message; the test's outcome doesn't depend on it.
  const char* name;
  // Stands in the container where the encrypted part would be.
  std::string compressed;
  // The number of bytes the container claims for the encrypted part, which may be more than the
  // stream really gives.
  uint32_t count;
  bool streamedToo;  // also detected when the encrypted part is streamed
  const char* message;
};

std::vector<InflateFault> InflateFaults() {
  // Level 0 stores the data uncompressed, so a cut in the middle falls into stored bytes. Inflate
  // finds no error in what is there and simply runs out of input.
  const std::string good = Zlib(Noise(3000, 13), 0);
  std::string badCheck = Zlib("some text");
  // The last byte belongs to zlib's check value, so the data itself still inflates correctly and
  // only the final comparison fails.
  badCheck.back() ^= 1;
  return {
      {"bad header", std::string(40, '\0'), 10, true, kPasswordIncorrect},
      {"invalid block type", std::string("\x78\x9C\xFF\xFF\xFF\xFF", 6) + std::string(34, 'z'), 10,
       true, kPasswordIncorrect},
      {"preset dictionary", std::string("\x78\xBB\x01\x02\x03\x04", 6) + std::string(26, 'q'), 10,
       true, kPasswordIncorrect},
      {"bad check value", badCheck, 9, false, kPasswordIncorrect},
      // Not what a wrong key makes of the data (its garbage fails zlib's checks at once), but a
      // file cut short.
      {"input runs out", good.substr(0, good.size() / 2), 3000, true, EReadError::kMessage},
      {"ends before its count", Zlib("short"), 100, true, EReadError::kMessage},
  };
}

TEST_F(CryptStreamTest, InflateFailuresOfTheEncryptedPartTellWrongPasswordsFromDamage) {
  const std::string plain = "plain";
  for (const InflateFault& f : InflateFaults()) {
    for (const uint8_t level : {uint8_t{1}, uint8_t{2}}) {
      for (const bool plainSection : {true, false}) {
        // A streamed part is inflated only as far as its values reach. With a bad check value, the
        // nine bytes are delivered before inflate gets to the check.
        if (!plainSection && !f.streamedToo) continue;
        const std::string file =
            RawContainer(Zlib(plain), 5, f.compressed, f.count, level, plainSection);
        std::vector<Value> shape;
        if (plainSection) shape.push_back({plain, true});
        // Only the length matters here, as it decides how much is read. The content isn't
        // compared, because each case has to end in an error.
        shape.push_back({std::string(f.count, 'x'), false});
        // The container names no cipher, so the password's text has no effect on the data, but one
        // must be given or the encrypted part would be answered with zeros.
        EXPECT_EQ(MessageOf([&] { ReadContainer(file, shape, "any", plainSection, level); }),
                  f.message)
            << f.name << " level " << +level << " plain " << plainSection;
      }
    }
  }
}

TEST_F(CryptStreamTest, WrongPasswordDelayGrowsWhileFailuresComeWithinThreeSeconds) {
  const std::string file = WriteContainer({{"name", true}, {"body", false}});
  // The state lives outside the stream because every attempt creates a new one, and the delay can
  // grow only if the attempts share it.
  uint32_t lastFailure = 0;
  uint32_t delay = 0;
  auto tryOpen = [&](const std::string& password) {
    TStdMemoryStream in;
    Load(in, file);
    TCryptStream c(in, password, "", true);
    c.SetFailureState(&lastFailure, &delay);
    char buffer[4];
    // Both values are four bytes long. The plain one is readable under any password, so the
    // failure comes with the second read.
    c.ReadData(buffer, 4, true);
    c.ReadData(buffer, 4, false);
  };
  // A failure within three seconds of the last one adds 1000 ms to the delay, and a later one
  // starts again at 1000. So a pause of 2999 raises 2000 to 3000, while 3001 brings it back to
  // 1000.
  struct Step {
    uint32_t pauseBefore;
    uint32_t expectedDelay;
  } steps[] = {{0, 1000}, {0, 2000}, {2999, 3000}, {3001, 1000}, {500, 2000}, {60000, 1000}};
  for (const Step& s : steps) {
    clock_.Advance(s.pauseBefore);
    const uint64_t sleptBefore = clock_.SleptMilliseconds();
    EXPECT_THROW(tryOpen("wrong"), EPasswordIncorrect);
    EXPECT_EQ(delay, s.expectedDelay) << "after a pause of " << s.pauseBefore;
    EXPECT_EQ(clock_.SleptMilliseconds() - sleptBefore, s.expectedDelay);
    // The time is recorded after the wait, so the next pause is measured from the end of the delay
    // and not from the attempt itself.
    EXPECT_EQ(lastFailure, clock_.TickCount());
  }
  // The right password neither waits nor touches the state.
  const uint64_t slept = clock_.SleptMilliseconds();
  EXPECT_NO_THROW(tryOpen(kPassword));
  EXPECT_EQ(clock_.SleptMilliseconds(), slept);
  // Still the value left by the last step, which followed a pause of 60000 ms.
  EXPECT_EQ(delay, 1000u);
}

TEST_F(CryptStreamTest, OnlyDatabaseContainersWithFailureStateWait) {
  uint32_t lastFailure = 0;
  uint32_t delay = 0;
  WriteOptions o;
  o.plainSection = false;
  const std::string attachment = WriteContainer({{"content", false}}, o);
  const std::string database = WriteContainer({{"content", false}});
  // Both conditions are tested separately: first a container without a plain section that has the
  // failure state, then one with a plain section that lacks it. Neither may sleep or change the
  // state.
  auto attempt = [&](const std::string& file, bool plainSection, bool withState) {
    TStdMemoryStream in;
    Load(in, file);
    TCryptStream c(in, "wrong", "", plainSection);
    if (withState) c.SetFailureState(&lastFailure, &delay);
    char buffer[7];
    EXPECT_THROW(c.ReadData(buffer, 7, false), EPasswordIncorrect);
  };
  attempt(attachment, false, true);
  attempt(database, true, false);
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
  EXPECT_EQ(delay, 0u);
}

// ---------------------------------------------------------------------------------------------
// Damaged containers

// The messages a damaged container may end in: the stream layer's read error, zlib's standard
// texts for the plain section, and the container's own.
const std::set<std::string>& CleanErrors() {
  // "wrong values" isn't among these, so data that was silently misread doesn't count as a proper
  // failure.
  static const std::set<std::string> errors = {
      EReadError::kMessage, kPasswordIncorrect, kCryptAlgorithmNotFound,
      "data error",         "need dictionary",
  };
  return errors;
}

// Reads `shape` from `file`; the outcome is either the values or a clear error message.
std::string Outcome(const std::string& file, const std::vector<Value>& shape,
                    const std::string& password, bool plainSection, uint8_t level) {
  try {
    const auto got = ReadContainer(file, shape, password, plainSection, level);
    // Values that differ are reported apart from an error, so the callers can decide whether a
    // difference is allowed.
    return got == Payloads(shape) ? "ok" : "wrong values";
  } catch (const Exception& e) {
    return e.what();
  }
}

TEST_F(CryptStreamTest, ContainerCutAtEveryByteFailsCleanly) {
  const std::vector<Value> shape = {
      {"db name", true}, {"users", false}, {"descr", true}, {Text(300, 14), false}};
  for (const Layout& layout : kLayouts) {
    WriteOptions o;
    o.plainSection = layout.plainSection;
    o.level = layout.level;
    // Without this the first block would be padded to its usual minimum, and many cuts would fall
    // into filler instead of meaningful bytes.
    o.minFirstBlock = 0;
    const std::string file = WriteContainer(shape, o);
    // Starts with an empty file and ends one byte short of the complete one, so every part tried
    // is really cut.
    for (size_t cut = 0; cut < file.size(); ++cut) {
      const std::string part = file.substr(0, cut);
      const std::string outcome =
          Outcome(part, shape, kPassword, layout.plainSection, layout.level);
      // A streamed part (no plain section) is read only as far as its values go, so a cut in
      // the end of its zlib stream may go unnoticed; the values are then still right.
      if (outcome == "ok" && !layout.plainSection) continue;
      EXPECT_TRUE(CleanErrors().count(outcome))
          << "cut at " << cut << " of " << file.size() << " plain " << layout.plainSection
          << " level " << +layout.level << ": " << outcome;
      // The password is the right one: a cut is damage, wherever it falls in a cipher block.
      EXPECT_NE(outcome, kPasswordIncorrect)
          << "cut at " << cut << " of " << file.size() << " plain " << layout.plainSection
          << " level " << +layout.level;
    }
  }
}

TEST_F(CryptStreamTest, FlippedByteInEachRegionFailsCleanlyOrChangesNothing) {
  const std::vector<Value> shape = {{"db name", true}, {Text(3000, 15), false}, {"d", true}};
  for (const uint8_t level : {uint8_t{1}, uint8_t{2}}) {
    WriteOptions o;
    o.level = level;
    o.minFirstBlock = level == 2 ? 256 : 0;  // padding is a region of its own
    const std::string file = WriteContainer(shape, o);
    for (size_t i = 0; i < file.size(); ++i) {
      // Changes the lowest or the highest bit, so that a number in the file is altered once
      // slightly and once by a large amount.
      for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}}) {
        std::string damaged = file;
        damaged[i] = static_cast<char>(damaged[i] ^ mask);
        for (const std::string& password : {kPassword, std::string()}) {
          const std::string outcome = Outcome(damaged, shape, password, true, level);
          if (password.empty()) {
            // Without a password only the values in the plain differ: the check is the same.
            if (outcome == "wrong values" || outcome == "ok") continue;
          }
          // With the password, wrong values aren't accepted: a flip must end in a known error or,
          // as in the padding, have no effect at all.
          EXPECT_TRUE(outcome == "ok" || CleanErrors().count(outcome))
              << "byte " << i << " of " << file.size() << " level " << +level << ": " << outcome;
        }
      }
    }
  }
}

TEST_F(CryptStreamTest, AbsurdLengthsEndInAReadErrorWithoutAllocating) {
  const std::string plainZ = Zlib("abc");
  const std::string body = Zlib("0123456789");
  // The zero byte in front means no ciphers, so the sizes follow directly. A first block of 65537
  // is one above the largest allowed, while 4000 is an allowed length but more than the few bytes
  // behind it.
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"plain size 2^31-1", RawContainer(plainZ, 0x7FFFFFFF, body, 10, 2), EReadError::kMessage},
      {"plain size 2^32-1", RawContainer(plainZ, 0xFFFFFFFF, body, 10, 2), EReadError::kMessage},
      {"count 2^31-1", RawContainer(plainZ, 3, body, 0x7FFFFFFF, 2), EReadError::kMessage},
      {"count 2^32-1", RawContainer(plainZ, 3, body, 0xFFFFFFFF, 2), EReadError::kMessage},
      {"first block 65537",
       std::string(1, '\0') + U32(3) + plainZ + U32(10) +
           U32(65537 ^ TCipherBufferStream::kLengthMask) + body,
       EReadError::kMessage},
      {"first block past the end",
       std::string(1, '\0') + U32(3) + plainZ + U32(10) +
           U32(4000 ^ TCipherBufferStream::kLengthMask) + body,
       EReadError::kMessage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(c.file, {{"abc", true}, {"0123456789", false}}, "pw", true, 2), c.expected)
        << c.name;
  }
  // A string length beyond what the section holds is refused before anything is allocated.
  for (const bool plain : {true, false}) {
    for (const bool plainSection : {true, false}) {
      WriteOptions o;
      o.plainSection = plainSection;
      // The string claims 4294967280 bytes and only one follows. Taken as a signed number that
      // length would be -16, so it must not pass a check for being small enough.
      const std::string file = WriteContainer({{U32(0xFFFFFFF0u) + "x", plain}}, o);
      TStdMemoryStream in;
      Load(in, file);
      TCryptStream cs(in, kPassword, "", plainSection);
      EXPECT_THROW(cs.ReadString(plain), EReadError) << plain << plainSection;
    }
  }
}

// The plain section must inflate to exactly the size it states, whatever that size is next to
// the pieces it is read in and the room zlib wants for its fast path: one byte more or less
// is damage, with or without the password.
TEST_F(CryptStreamTest, APlainSectionInflatesToExactlyItsStatedSize) {
  const std::string body = Zlib("0123456789");
  // The sizes lie around 258, the longest match in a zlib stream, and around 65536, where one too
  // many or too few is easily missed. Zero and one byte are the lower limits.
  for (const size_t size :
       {size_t{0}, size_t{1}, size_t{200}, size_t{257}, size_t{258}, size_t{259}, size_t{578},
        size_t{65535}, size_t{65536}, size_t{65537}, size_t{65536 + 258}, size_t{140000}}) {
    const std::string plain = Noise(size, static_cast<uint32_t>(size) + 3);
    const std::string plainZ = Zlib(plain);
    for (const int64_t delta : {-1, 0, 1}) {
      // One less than zero would wrap round to 4294967295, a size that the test of absurd lengths
      // already covers.
      if (size == 0 && delta < 0) continue;
      const auto stated = static_cast<uint32_t>(static_cast<int64_t>(size) + delta);
      const std::string file = RawContainer(plainZ, stated, body, 10, 2);
      const std::vector<Value> shape = {{plain, true}, {"0123456789", false}};
      for (const std::string& password : {std::string(), std::string("pw")}) {
        // For 258 bytes the sizes stated are 257, 258 and 259, and only the middle one may be
        // read. With size 0 and one byte stated, even a read of nothing has to notice the damage.
        EXPECT_EQ(Outcome(file, {shape.front()}, password, true, 2),
                  delta == 0 ? "ok" : EReadError::kMessage)
            << "size " << size << " stated " << stated << " password " << !password.empty();
      }
    }
  }
}

// A zlib stream of one block with the fixed codes: the literals, then a match of three bytes at
// `distance`, then the end of the block and the check value (of the literals alone for a match
// that reaches back before the start).
std::string FixedCodeStream(const std::string& literals, uint32_t distance) {
  std::string out = "\x78\x9C";
  // Bits gather here from the lowest up, and a byte is added to the output whenever eight are
  // complete.
  uint32_t bits = 0;
  int used = 0;
  auto put = [&](uint32_t value, int count) {  // least significant bit first
    for (int i = 0; i < count; ++i) {
      bits |= ((value >> i) & 1u) << used;
      if (++used == 8) {
        out += static_cast<char>(bits);
        bits = 0;
        used = 0;
      }
    }
  };
  auto code = [&](uint32_t value, int count) {  // Huffman codes go most significant bit first
    for (int i = count - 1; i >= 0; --i) put((value >> i) & 1u, 1);
  };
  put(1, 1);  // the last block
  put(1, 2);  // fixed codes
  // This formula holds for the literals 0 to 143, which have eight-bit codes, so the text must be
  // plain ASCII. The letter a, 0x61, gets the code 0x91.
  for (const char c : literals) code(0x30u + static_cast<uint8_t>(c), 8);
  code(1, 7);  // length 3 (symbol 257)
  // Distance codes 0..15 cover 1..256 with (code / 2 - 1) extra bits.
  uint32_t symbol = 0;
  uint32_t base = 1;
  // Looks for the code whose range holds the distance. Distance 2 is code 1 without extra bits;
  // distance 100 is code 13, whose range is 97 to 128, with 3 in its five extra bits. Above 256 no
  // code would be written, so callers must stay within that.
  for (; symbol < 16; ++symbol) {
    const int extra = symbol < 4 ? 0 : static_cast<int>(symbol / 2 - 1);
    if (distance < base + (1u << extra)) {
      code(symbol, 5);
      put(distance - base, extra);
      break;
    }
    base += 1u << extra;
  }
  code(0, 7);  // end of block
  // The check value starts on a whole byte, so the unused upper bits of the last one are left as
  // zeros.
  if (used != 0) out += static_cast<char>(bits);
  std::string decoded = literals;
  // Copies byte by byte, because a match may overlap its own output: "abcd" at distance 2 adds c,
  // d and again c, giving "abcdcdc". A distance longer than the text adds nothing.
  for (int i = 0; i < 3 && distance <= decoded.size(); ++i) {
    decoded += decoded[decoded.size() - distance];
  }
  const auto check = static_cast<uint32_t>(adler32(
      1, reinterpret_cast<const Bytef*>(decoded.data()), static_cast<uInt>(decoded.size())));
  // zlib stores its check value with the highest byte first, unlike the container's own numbers.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(check >> shift);
  return out;
}

// Whatever goes wrong at the end of a plain section is reported as a read of exactly its stated
// size and one byte more would report it: a stream that goes on past the size is a read error,
// zlib's own fault is "data error" where that read meets it.
TEST_F(CryptStreamTest, APlainSectionThatEndsWrongFailsAsARead) {
  const std::string text = Text(300, 7);
  const std::string z = Zlib(text);
  std::string badCheck = z;
  badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
  const std::string abcd = FixedCodeStream("abcd", 2);
  // Its match follows four literals. With size 3 the fourth literal already exceeds the size,
  // which is a read error. With size 4 the match is the next thing inflate meets, and with size 5
  // it is needed for the value, so zlib's own error shows in both.
  const std::string tooFarBack = FixedCodeStream("abcd", 100);
  struct Case {
    const char* name;
    std::string plainZ;
    uint32_t size;
    std::string value;  // the plain value read
    std::string expected;
  } cases[] = {
      {"the stream as stated", z, 300, text, "ok"},
      {"a match as stated", abcd, 7, "abcdcdc", "ok"},
      {"one byte short of the stream", z, 299, text, EReadError::kMessage},
      {"one byte more than the stream", z, 301, text, EReadError::kMessage},
      {"a bad check value", badCheck, 300, text, "data error"},
      {"a match too far back one symbol past the size", tooFarBack, 3, "abc", EReadError::kMessage},
      {"a match too far back right behind the size", tooFarBack, 4, "abcd", "data error"},
      {"a match too far back inside the size", tooFarBack, 5, "abcd?", "data error"},
  };
  // The expected text must be the same with and without a password, since the plain section is
  // read before any cipher matters.
  for (const Case& c : cases) {
    const std::string file = RawContainer(c.plainZ, c.size, Zlib("0123456789"), 10, 2);
    for (const std::string password : {"", "pw"}) {
      EXPECT_EQ(Outcome(file, {{c.value, true}}, password, true, 2), c.expected)
          << c.name << ", password " << password;
    }
  }
}

// Read without a password for the database list, a plain section is inflated only as far as
// its values are asked for: they come back as ever, what is never read is never inflated (damage
// there goes unseen), and damage within what is read fails the read.
TEST_F(CryptStreamTest, APlainSectionReadAsNeededInflatesOnlyWhatIsRead) {
  // Together the values make a section of 400000 bytes, large enough that reading three of them
  // leaves most of it untouched.
  constexpr size_t kValues = 400;
  constexpr size_t kValueSize = 1000;
  std::vector<std::string> values;
  std::string section;
  for (size_t i = 0; i < kValues; ++i) {
    values.push_back(Text(kValueSize, static_cast<uint32_t>(i)));
    section += values.back();
  }
  const std::string z = Zlib(section);
  // Reads the first `count` values; "ok" with how far into the file the reading went.
  const auto read_first = [&](const std::string& plainZ, size_t count, double* reached) {
    const std::string file =
        RawContainer(plainZ, static_cast<uint32_t>(section.size()), Zlib("0123456789"), 10, 2);
    TStdMemoryStream in;
    Load(in, file);
    TCryptStream c(in, "", "", true);
    // Has to be set before the first read, because otherwise that read inflates the whole section.
    c.SetPlainAsNeeded(true);
    try {
      for (size_t i = 0; i < count; ++i) {
        std::string got(kValueSize, '\x7F');
        c.ReadData(got.data(), static_cast<int32_t>(got.size()), true);
        // The returns in this lambda must all have the type std::string, which is why the plain
        // literal at the end is converted too.
        if (got != values[i]) return "value " + std::to_string(i) + " differs";
      }
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    // The position in the outer stream shows how much compressed data was taken in, as a share of
    // the whole file.
    if (reached != nullptr) *reached = static_cast<double>(in.Position()) / file.size();
    return std::string("ok");
  };
  double reached = 0;
  EXPECT_EQ(read_first(z, kValues, &reached), "ok");
  EXPECT_EQ(read_first(z, 3, &reached), "ok");
  EXPECT_LT(reached, 0.5) << "the first values take the first part of the section only";
  std::string damaged_end = z;
  // Forty bytes from the end is still in front of the four-byte check value, but far behind what
  // the first three values need. Only the read of all 400 comes across it.
  damaged_end[z.size() - 40] = static_cast<char>(damaged_end[z.size() - 40] ^ 0x55);
  EXPECT_EQ(read_first(damaged_end, 3, nullptr), "ok");
  EXPECT_NE(read_first(damaged_end, kValues, nullptr), "ok");
  std::string damaged_start = z;
  // Byte 8 lies shortly behind zlib's two-byte header, so even the first values depend on it.
  damaged_start[8] = static_cast<char>(damaged_start[8] ^ 0x55);
  EXPECT_NE(read_first(damaged_start, 3, nullptr), "ok");
  // A value longer than what is left of the section is refused before anything is inflated.
  TStdMemoryStream in;
  Load(in, RawContainer(z, static_cast<uint32_t>(section.size()), Zlib("0123456789"), 10, 2));
  TCryptStream c(in, "", "", true);
  c.SetPlainAsNeeded(true);
  // Leaves two bytes of the section, fewer than the four of a string's length.
  c.Skip(static_cast<int32_t>(section.size()) - 2, true);
  EXPECT_THROW(c.ReadString(true), EReadError);
}

// ---------------------------------------------------------------------------------------------
// Progress

TEST_F(CryptStreamTest, ProgressReportsEncryptedValuesOnly) {
  const std::vector<Value> shape = {{"p", true}, {"abc", false}, {"pp", true}, {"defgh", false}};
  std::vector<int32_t> reported;
  TStdMemoryStream file;
  {
    TCryptStream c(file, kPassword, kRijndael, true);
    // Mode 1 while writing, like mode 0 while reading below, reports the size of each encrypted
    // value: 3 for "abc" and 5 for "defgh". The plain values "p" and "pp" cause no call.
    c.SetOnProgress([&](int32_t n) { reported.push_back(n); }, 1);
    for (const Value& v : shape) {
      c.WriteData(v.bytes.data(), static_cast<int32_t>(v.bytes.size()), v.plain);
    }
    c.Finish();
  }
  EXPECT_EQ(reported, (std::vector<int32_t>{3, 5}));
  reported.clear();
  file.SetPosition(0);
  TCryptStream c(file, kPassword, "", true);
  c.SetOnProgress([&](int32_t n) { reported.push_back(n); }, 0);
  for (const Value& v : shape) {
    std::string got(v.bytes.size(), '\0');
    c.ReadData(got.data(), static_cast<int32_t>(got.size()), v.plain);
  }
  EXPECT_EQ(reported, (std::vector<int32_t>{3, 5}));
}

TEST_F(CryptStreamTest, ZlibProgressReportsGrowthOfTheUncompressedPosition) {
  // Noise hardly compresses, so enough data passes through zlib for several reports.
  const std::string content = Noise(400000, 16);
  std::vector<int32_t> reported;
  TStdMemoryStream file;
  {
    TCryptStream c(file, kPassword, kRijndael, false);
    // Mode 3 reports how far the compressor has moved on, not the single values, so the 40 writes
    // of 10000 bytes needn't cause 40 calls.
    c.SetOnProgress([&](int32_t n) { reported.push_back(n); }, 3);
    for (size_t at = 0; at < content.size(); at += 10000) {
      c.WriteData(content.data() + at, 10000, false);
    }
    c.Finish();
  }
  ASSERT_GE(reported.size(), 3u);
  int64_t sum = 0;
  for (int32_t n : reported) {
    EXPECT_GT(n, 0);
    sum += n;
  }
  // The steps may add up to less than the content, because what is taken in after the last report
  // isn't reported any more. More would mean that something was counted twice.
  EXPECT_LE(sum, 400000);

  reported.clear();
  file.SetPosition(0);
  TCryptStream c(file, kPassword, "", false);
  // Mode 2 is the counterpart for reading. A single large read must still report several times on
  // its way.
  c.SetOnProgress([&](int32_t n) { reported.push_back(n); }, 2);
  std::string got(content.size(), '\0');
  c.ReadData(got.data(), static_cast<int32_t>(got.size()), false);
  EXPECT_EQ(got, content);
  ASSERT_GE(reported.size(), 3u);
  sum = 0;
  for (int32_t n : reported) sum += n;
  EXPECT_LE(sum, 400000);
}

TEST_F(CryptStreamTest, CancelFromTheProgressReceiverEndsTheWorkCleanly) {
  // Not derived from any exception class, so it reaches the test only if the stream lets foreign
  // exceptions through unchanged.
  struct Cancel {};
  const std::string content = Noise(300000, 17);
  for (const int32_t mode : {1, 3}) {
    TStdMemoryStream file;
    TCryptStream c(file, kPassword, kRijndael, true);
    int calls = 0;
    c.SetOnProgress(
        [&](int32_t) {
          // Throws at the second call, when part of the data has already been processed. The
          // stream is then destroyed without Finish, which must not cause another error.
          if (++calls == 2) throw Cancel{};
        },
        mode);
    EXPECT_THROW(
        {
          for (size_t at = 0; at < content.size(); at += 1000) {
            c.WriteData(content.data() + at, 1000, false);
          }
        },
        Cancel);
  }
  const std::string file = WriteContainer({{content, false}}, {});
  for (const int32_t mode : {0, 2}) {
    TStdMemoryStream in;
    Load(in, file);
    TCryptStream c(in, kPassword, "", true);
    // Throws at the first report, so a single read of the whole content is broken off under either
    // reading mode.
    c.SetOnProgress([&](int32_t) { throw Cancel{}; }, mode);
    std::string got(content.size(), '\0');
    EXPECT_THROW(c.ReadData(got.data(), static_cast<int32_t>(got.size()), false), Cancel);
  }
}

TEST_F(CryptStreamTest, ContainerIsUnusableAfterAFailureHalfWay) {
  WriteOptions o;
  o.plainSection = false;
  const std::string file = WriteContainer({{Text(1000, 18), false}}, o);
  TStdMemoryStream in;
  Load(in, file);
  TCryptStream c(in, "wrong", "", false);
  char buffer[1000];
  EXPECT_THROW(c.ReadData(buffer, 1000, false), EPasswordIncorrect);
  // The second read gives a plain read error and not the password message again. Even one byte is
  // refused, because the decompressor stopped at an undefined place and can't go on from there.
  EXPECT_THROW(c.ReadData(buffer, 1, false), EReadError);
}

}  // namespace
}  // namespace pelorin
