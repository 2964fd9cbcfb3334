// Known-answer vectors, life cycle and identity of the hash classes, on both code paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/hash_internal.h"
#include "hash_test_support.h"

namespace pelorin::hash_test {
namespace {

// Checks the hash classes against a file of known answers and against themselves: chunked against
// whole input, reuse after Init, Final and Burn, and fixed identity data. The parameterised tests
// run on each code path the fixture sets up, while the plain tests at the end do not depend on it
// or set the path themselves. Vectors go from a text line through LoadVectors and ParseMessage to
// a class looked up by name, and digests are compared as hex text.
struct Vector {
  int line = 0;
  std::string algorithm;
  Bytes message;
  std::string digestHex;
};

// Each pair of digits becomes one byte, so "0aff" gives 10 and 255; an odd number of digits throws
// before anything is converted.
Bytes ParseHex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length");
  Bytes out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// "text:<bytes>", "hex:<hex>" or "repeat:<count>:<text>".
Bytes ParseMessage(const std::string& form) {
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  if (form.rfind("text:", 0) == 0) return Bytes(form.begin() + 5, form.end());
  if (form.rfind("hex:", 0) == 0) return ParseHex(form.substr(4));
  if (form.rfind("repeat:", 0) == 0) {
    // The search starts behind "repeat:" and takes the next colon, so the text itself may contain
    // colons. "repeat:3:ab" has it at 8, giving the count 3 and the message "ababab".
    const size_t colon = form.find(':', 7);
    if (colon == std::string::npos) throw std::runtime_error("bad repeat: " + form);
    const size_t count = std::stoul(form.substr(7, colon - 7));
    const std::string text = form.substr(colon + 1);
    Bytes out;
    out.reserve(count * text.size());
    for (size_t i = 0; i < count; ++i) out.insert(out.end(), text.begin(), text.end());
    return out;
  }
  throw std::runtime_error("unknown message form: " + form);
}

std::vector<Vector> LoadVectors(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<Vector> vectors;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before comments and blank lines are skipped, so the number reported is the one an
    // editor shows.
    ++number;
    // getline leaves the carriage return of a CRLF line ending, which would otherwise become part
    // of the digest text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Taking the first and the last separator lets the message in the middle contain " | " itself.
    // If both searches find the same place, a field is missing.
    const size_t first = line.find(" | ");
    const size_t last = line.rfind(" | ");
    if (first == std::string::npos || first == last) {
      throw std::runtime_error("line " + std::to_string(number) + ": expected three fields");
    }
    Vector v;
    v.line = number;
    v.algorithm = line.substr(0, first);
    // Separators are three characters long. In "MD5 | text:abc | 90" they stand at 3 and 14, so
    // the message starts at 6 and has 14 - 3 - 3 = 8 characters.
    v.message = ParseMessage(line.substr(first + 3, last - first - 3));
    v.digestHex = line.substr(last + 3);
    vectors.push_back(std::move(v));
  }
  return vectors;
}

// The name must match exactly, including case; an unknown one gives null, which the caller has to
// check.
const THashClass* ClassNamed(const std::string& name) {
  for (const THashClass* cls : AllHashClasses()) {
    if (cls->algorithm == name) return cls;
  }
  return nullptr;
}

// Chunks of the given sizes, repeated until the message is used up.
Bytes DigestInChunks(const THashClass& cls, const Bytes& message,
                     const std::vector<size_t>& chunks) {
  auto hash = cls.Create();
  hash->Init();
  size_t offset = 0;
  // The list must not be empty and needs at least one size above zero, or the loop cannot finish.
  // Sizes 1, 63, 65, 128, 7 use up a message of 129 bytes in the first three calls.
  for (size_t i = 0; offset < message.size(); ++i) {
    const size_t n = std::min(chunks[i % chunks.size()], message.size() - offset);
    hash->Update(message.data() + offset, n);
    offset += n;
  }
  return FinalDigest(*hash);
}

// The bytes run 3, 10, 17 and so on, wrapping from 255 to 6. As 7 is odd, all 256 values appear
// before the pattern repeats, so bytes moved within a block show up in the digest.
Bytes Counting(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
  return out;
}

// Only EDCP_hash with this exact text passes; an exception of another type leaves the function and
// fails the test.
void ExpectNotInitialized(const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no exception";
  } catch (const EDCP_hash& e) {
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }
}

TEST_P(HashPathTest, KnownAnswerVectors) {
  const auto vectors = LoadVectors(std::string(PELORIN_TEST_DATA) + "/crypto/hash_vectors.txt");
  std::map<std::string, int> perAlgorithm;
  for (const Vector& v : vectors) {
    SCOPED_TRACE("hash_vectors.txt line " + std::to_string(v.line));
    const THashClass* cls = ClassNamed(v.algorithm);
    // An unknown name ends the test here, before the null class would be used.
    ASSERT_NE(cls, nullptr) << v.algorithm;
    EXPECT_EQ(ToHex(DigestOf(*cls, v.message)), v.digestHex);
    ++perAlgorithm[v.algorithm];
  }
  for (const THashClass* cls : AllHashClasses()) {
    // Guards against a file that has lost its vectors: an algorithm that never appeared counts as
    // 0 and fails.
    EXPECT_GE(perAlgorithm[cls->GetAlgorithm()], 10) << cls->algorithm;
  }
}

TEST_P(HashPathTest, ObjectsUseTheSelectedPath) {
  // kAvx2Only counts as allowed, since it rules out only the AVX-512 forms.
  const bool allowed = GetParam() != CodePath::kPortable;
  TDCP_sha1 sha1;
  TDCP_sha256 sha256;
  TDCP_sha384 sha384;
  TDCP_sha512 sha512;
  sha1.Init();
  sha256.Init();
  sha384.Init();
  sha512.Init();
  EXPECT_EQ(sha1.Accelerated(), allowed && CpuHasShaNi());
  EXPECT_EQ(sha256.Accelerated(), allowed && CpuHasShaNi());
  // The AVX2 path also needs BMI2, which comes with AVX2 on every processor that has it.
  EXPECT_EQ(sha384.Accelerated(), allowed && CpuHasAvx2());
  EXPECT_EQ(sha512.Accelerated(), allowed && CpuHasAvx2());
  // The AVX-512VL rotations only where nothing keeps the code off them.
  const bool wide = GetParam() == CodePath::kAccelerated && CpuHasAvx2() && CpuHasAvx512Vl();
  EXPECT_EQ(sha384.Avx512(), wide);
  EXPECT_EQ(sha512.Avx512(), wide);
}

TEST_P(HashPathTest, ChunkedFeedingEqualsOneUpdate) {
  // The sizes fall just beside the 64-byte and 128-byte blocks, so blocks are put together from
  // several calls and left partly filled between them.
  const std::vector<std::vector<size_t>> splits = {{1}, {63}, {65}, {1, 63, 65, 128, 7}, {129}};
  for (const THashClass* cls : AllHashClasses()) {
    // 55 and 111 are the longest messages whose padding still fits one block: 55 + 1 + 8 = 64 and
    // 111 + 1 + 16 = 128. One byte more needs a second block. For size 0 the chunked form calls no
    // Update at all.
    for (size_t size :
         {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 256, 384, 512, 640, 1000, 4099}) {
      const Bytes message = Counting(size);
      const Bytes whole = DigestOf(*cls, message);
      for (const auto& chunks : splits) {
        EXPECT_EQ(DigestInChunks(*cls, message, chunks), whole)
            << cls->algorithm << " size " << size << " first chunk " << chunks[0];
      }
    }
  }
}

TEST_P(HashPathTest, UpdateAndFinalNeedInit) {
  for (const THashClass* cls : AllHashClasses()) {
    SCOPED_TRACE(cls->GetAlgorithm());
    auto hash = cls->Create();
    // Large enough for the longest digest, the 64 bytes of SHA-512.
    uint8_t digest[64];
    EXPECT_FALSE(hash->Initialized());
    ExpectNotInitialized([&] { hash->UpdateString("abc"); });
    ExpectNotInitialized([&] { hash->Final(digest); });

    hash->Init();
    hash->UpdateString("abc");
    hash->Final(digest);
    // Final ends the message and takes the object back to the uninitialised state, so a second
    // Final throws instead of returning the digest again.
    EXPECT_FALSE(hash->Initialized());
    ExpectNotInitialized([&] { hash->UpdateString("abc"); });
    ExpectNotInitialized([&] { hash->Final(digest); });

    // An empty Update is checked too, and a new Init starts from scratch.
    ExpectNotInitialized([&] { hash->Update(nullptr, 0); });
    hash->Init();
    EXPECT_EQ(FinalDigest(*hash), DigestOf(*cls, Bytes{}));
  }
}

TEST_P(HashPathTest, InitAndBurnDiscardEarlierInput) {
  for (const THashClass* cls : AllHashClasses()) {
    SCOPED_TRACE(cls->GetAlgorithm());
    const Bytes abc = {'a', 'b', 'c'};
    auto hash = cls->Create();
    hash->Init();
    hash->UpdateString(std::string(200, 'x'));  // more than a block, plus a pending part
    // Init without a Final before it must drop both the chaining state and the bytes still waiting
    // for a full block.
    hash->Init();
    hash->UpdateString("abc");
    EXPECT_EQ(FinalDigest(*hash), DigestOf(*cls, abc));

    hash->Init();
    // 70 bytes are one block and six bytes for the 64-byte algorithms, but only a pending part for
    // SHA-384 and SHA-512.
    hash->UpdateString(std::string(70, 'y'));
    hash->Burn();
    EXPECT_FALSE(hash->Initialized());
    ExpectNotInitialized([&] { hash->UpdateString("abc"); });
  }
}

TEST_P(HashPathTest, UpdateStringHashesEveryByte) {
  // The explicit length keeps the zero byte and the "b"; built from the literal alone, the string
  // would end after "a".
  const std::string withZero("a\0b", 3);
  for (const THashClass* cls : AllHashClasses()) {
    auto hash = cls->Create();
    hash->Init();
    hash->UpdateString(withZero);
    EXPECT_EQ(FinalDigest(*hash), DigestOf(*cls, Bytes{'a', 0, 'b'})) << cls->algorithm;
  }
}

TEST_P(HashPathTest, Sha384IsNotTruncatedSha512) {
  const Bytes abc = {'a', 'b', 'c'};
  const Bytes sha384 = DigestOf(TDCP_sha384::StaticClass(), abc);
  const Bytes sha512 = DigestOf(TDCP_sha512::StaticClass(), abc);
  ASSERT_EQ(sha384.size(), 48u);
  EXPECT_EQ(
      ToHex(sha384),
      "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
      "34c825a7");
  // SHA-384 runs the SHA-512 rounds from other initial values, so using the wrong ones would show
  // as a plain 48-byte prefix.
  EXPECT_NE(sha384, Bytes(sha512.begin(), sha512.begin() + 48));
}

TEST_P(HashPathTest, SelfTestsPass) {
  EXPECT_TRUE(TDCP_sha1::SelfTest());
  EXPECT_TRUE(TDCP_md5::SelfTest());
  EXPECT_TRUE(TDCP_sha256::SelfTest());
  EXPECT_TRUE(TDCP_sha384::SelfTest());
  EXPECT_TRUE(TDCP_sha512::SelfTest());
  // Calling through the class table as well checks that each entry leads to a working self-test.
  for (const THashClass* cls : AllHashClasses()) {
    EXPECT_TRUE(cls->SelfTest()) << cls->algorithm;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, HashPathTest,
                         ::testing::Values(CodePath::kAccelerated, CodePath::kAvx2Only,
                                           CodePath::kPortable),
                         PathName);

TEST(HashIdentity, TableOfIdsNamesAndSizes) {
  struct Row {
    const THashClass* cls;
    int id;
    const char* name;
    int bits;
  };
  const Row rows[] = {
      {&TDCP_sha1::StaticClass(), 2, "SHA1", 160},
      {&TDCP_md5::StaticClass(), 16, "MD5", 128},
      {&TDCP_sha256::StaticClass(), 28, "SHA256", 256},
      {&TDCP_sha384::StaticClass(), 29, "SHA384", 384},
      {&TDCP_sha512::StaticClass(), 30, "SHA512", 512},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.cls->GetId(), row.id);
    EXPECT_EQ(row.cls->GetAlgorithm(), row.name);
    EXPECT_EQ(row.cls->GetHashSize(), row.bits);

    auto hash = row.cls->Create();
    // Compares addresses: an object refers to the one static description of its class, not to a
    // copy.
    EXPECT_EQ(&hash->Class(), row.cls);
    hash->SetId(99);
    hash->SetAlgorithm("other");
    hash->SetHashSize(8);
    EXPECT_EQ(hash->Id(), row.id);
    EXPECT_EQ(hash->Algorithm(), row.name);
    EXPECT_EQ(hash->HashSize(), row.bits);

    // The digest has HashSize / 8 bytes: Final writes no more than that.
    uint8_t digest[80];
    // The buffer is longer than the longest digest, so at least 16 filler bytes remain behind it
    // and show a write past the end. For MD5, bytes 16 to 79 must keep the filler.
    std::fill(std::begin(digest), std::end(digest), 0xA5);
    hash->Init();
    hash->Final(digest);
    for (size_t i = static_cast<size_t>(row.bits) / 8; i < sizeof(digest); ++i) {
      EXPECT_EQ(digest[i], 0xA5) << "byte " << i;
    }
  }
}

// The message length in bits carries from the low into the high word (a message of 512 MiB
// reaches the carry of the 64-byte-block algorithms; too slow to hash in a unit test).
TEST(HashLength, BitCountCarriesIntoHighWord) {
  // The low word starts at 2^32 - 8. The size is passed in bytes, so adding one byte adds 8 bits
  // and wraps the word to exactly 0 with a carry.
  uint32_t high = 0, low = 0xFFFFFFF8u;
  hash_internal::AddBitLength(high, low, 1);
  EXPECT_EQ(high, 1u);
  EXPECT_EQ(low, 0u);
  hash_internal::AddBitLength(high, low, 0x20000001u);  // 2^32 + 8 bits
  EXPECT_EQ(high, 2u);
  EXPECT_EQ(low, 8u);

  // The same edge for the 64-bit words: the low one starts at 2^64 - 8.
  uint64_t high64 = 0, low64 = ~uint64_t{0} - 7;
  hash_internal::AddBitLength(high64, low64, 1);
  EXPECT_EQ(high64, 1u);
  EXPECT_EQ(low64, 0u);
  // Sizes of 2^61 bytes and more have bits beyond the low word.
  hash_internal::AddBitLength(high64, low64, (size_t{1} << 61) + 2);
  // The bytes just added make (2^61 + 2) * 8 = 2^64 + 16 bits: one more in the high word and 16 in
  // the low one.
  EXPECT_EQ(high64, 2u);
  EXPECT_EQ(low64, 16u);
}

// The path is fixed at Init: changing the setting in the middle of a message does not mix code
// paths within one object.
TEST(HashPathChoice, PathIsFixedAtInit) {
  // This test has no fixture to restore the setting, so it does so itself, also before the skip,
  // which returns at once.
  const bool previous = PortableCryptoForced();
  ForcePortableCrypto(false);
  if (!CpuHasShaNi()) {
    ForcePortableCrypto(previous);
    GTEST_SKIP() << "no SHA extensions on this processor";
  }
  const Bytes message = Counting(1000);
  TDCP_sha256 hash;
  hash.Init();
  // 500 bytes are seven blocks and 52 bytes, so the setting changes while a partial block is
  // pending.
  hash.Update(message.data(), 500);
  ForcePortableCrypto(true);
  EXPECT_TRUE(hash.Accelerated());
  hash.Update(message.data() + 500, 500);
  const Bytes digest = FinalDigest(hash);
  // DigestOf creates its object while the portable code is forced, so the expected value comes
  // from the other path.
  EXPECT_EQ(digest, DigestOf(TDCP_sha256::StaticClass(), message));
  ForcePortableCrypto(previous);
}

}  // namespace
}  // namespace pelorin::hash_test
