// Known-answer vectors of the block ciphers, read from the data files: each line is checked by
// encrypting its plain text and by decrypting its cipher text, on both code paths.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "block_cipher_test_support.h"

namespace pelorin::cipher_test {
namespace {

struct Vector {
  std::string source;  // file name and line, for messages and test names
  std::string cipher;
  std::string mode;
  Bytes key;
  Bytes iv;  // empty: no IV
  Bytes plain;
  Bytes expected;
};

constexpr const char* kVectorFiles[] = {"rijndael_vectors.txt", "blowfish_vectors.txt"};

// Each line that is neither empty nor a # comment holds six fields split on white space: cipher,
// mode, key, IV, plain text, expected cipher text. A file that cannot be opened adds no vectors
// and raises no error here; the counts in HoldEveryPublishedSet then fail.
std::vector<Vector> LoadVectors() {
  std::vector<Vector> vectors;
  for (const char* name : kVectorFiles) {
    std::ifstream file(std::string(PELORIN_TEST_DATA) + "/crypto/" + name);
    std::string line;
    // Skipped lines are counted too, since continue still runs the increment, so the number
    // matches the line in the data file.
    for (int number = 1; std::getline(file, line); ++number) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      Vector v;
      std::string key, iv, plain, expected;
      fields >> v.cipher >> v.mode >> key >> iv >> plain >> expected;
      v.source = std::string(name).substr(0, std::string(name).find('.')) + "_line" +
                 std::to_string(number);
      v.key = FromHex(key);
      // A field cannot be blank in a line split on white space, so "-" stands for no IV and leaves
      // v.iv empty.
      if (iv != "-") v.iv = FromHex(iv);
      v.plain = FromHex(plain);
      v.expected = FromHex(expected);
      vectors.push_back(std::move(v));
    }
  }
  return vectors;
}

// Parsed on the first call and then kept unchanged, so an index handed out by VectorIndices means
// the same vector in the test name and in the test body.
const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> vectors = LoadVectors();
  return vectors;
}

// ECB is not accepted here: the test runs it block by block through EncryptECB and DecryptECB,
// which need no mode.
TDCP_ciphermode ModeOf(const std::string& mode) {
  if (mode == "CBC") return TDCP_ciphermode::cmCBC;
  if (mode == "CFB8") return TDCP_ciphermode::cmCFB8bit;
  if (mode == "CFB") return TDCP_ciphermode::cmCFBblock;
  if (mode == "OFB") return TDCP_ciphermode::cmOFB;
  if (mode == "CTR") return TDCP_ciphermode::cmCTR;
  throw std::invalid_argument("unknown mode " + mode);
}

// Guards against vectors being lost unnoticed, as the parameterized suite would simply run fewer
// tests. A missing set reads as 0 from the map. The counted sets add up to 9 + 5 * 3 + 34 + 3 = 61
// lines.
TEST(BlockCipherVectorFiles, HoldEveryPublishedSet) {
  std::map<std::string, int> count;
  for (const Vector& v : Vectors()) ++count[v.cipher + " " + v.mode];
  EXPECT_EQ(count["Rijndael ECB"], 9);  // self-test, FIPS 197 C.1-C.3, SP 800-38A F.1
  for (const char* mode : {"CBC", "CFB8", "CFB", "OFB", "CTR"}) {
    EXPECT_EQ(count[std::string("Rijndael ") + mode], 3) << mode;
  }
  EXPECT_EQ(count["Blowfish ECB"], 34);
  for (const char* mode : {"CBC", "CFB", "OFB"}) {
    EXPECT_EQ(count[std::string("Blowfish ") + mode], 1) << mode;
  }
}

class BlockCipherVectors : public ::testing::TestWithParam<std::tuple<CodePath, size_t>> {};

TEST_P(BlockCipherVectors, EncryptAndDecrypt) {
  const auto [path, index] = GetParam();
  const Vector& v = Vectors()[index];
  // Must come before Init, because the path is chosen when a cipher is keyed.
  ScopedCodePath scoped(path);
  if (const char* missing = MissingInstructions(path)) GTEST_SKIP() << missing;
  auto cipher = CreateBlockCipher(v.cipher);
  const auto bits = static_cast<uint32_t>(v.key.size() * 8);
  const void* iv = v.iv.empty() ? nullptr : v.iv.data();
  Bytes out(v.plain.size());

  if (v.mode == "ECB") {
    const size_t block = BlockBytes(*cipher);
    // The loops below step by whole blocks, so a partial last block would run past the buffers.
    ASSERT_EQ(v.plain.size() % block, 0u);
    cipher->Init(v.key.data(), bits, nullptr);
    for (size_t i = 0; i < out.size(); i += block) {
      cipher->EncryptECB(v.plain.data() + i, out.data() + i);
    }
    EXPECT_EQ(ToHex(out), ToHex(v.expected)) << "encrypt";
    for (size_t i = 0; i < out.size(); i += block) {
      cipher->DecryptECB(v.expected.data() + i, out.data() + i);
    }
    EXPECT_EQ(ToHex(out), ToHex(v.plain)) << "decrypt";
  } else {
    cipher->SetCipherMode(ModeOf(v.mode));
    cipher->Init(v.key.data(), bits, iv);
    cipher->Encrypt(v.plain.data(), out.data(), out.size());
    EXPECT_EQ(ToHex(out), ToHex(v.expected)) << "encrypt";
    // Keying again restarts the chain at the vector's IV, which Encrypt has moved on from; the
    // mode set above stays in force.
    cipher->Init(v.key.data(), bits, iv);
    cipher->Decrypt(v.expected.data(), out.data(), out.size());
    EXPECT_EQ(ToHex(out), ToHex(v.plain)) << "decrypt";
  }
  // Correct output alone would not reveal a fall back to another path, so the path itself is
  // checked. The cast gives null for Blowfish.
  if (auto* rijndael = dynamic_cast<TDCP_rijndael*>(cipher.get())) {
    EXPECT_EQ(rijndael->UsesAesNi(), ExpectAesNi(path));
    EXPECT_EQ(rijndael->UsesVaes(), ExpectVaes(path));
  }
}

std::vector<size_t> VectorIndices() {
  std::vector<size_t> indices(Vectors().size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  return indices;
}

INSTANTIATE_TEST_SUITE_P(Files, BlockCipherVectors,
                         ::testing::Combine(::testing::Values(CodePath::kVaes, CodePath::kAesNi,
                                                              CodePath::kPortable),
                                            ::testing::ValuesIn(VectorIndices())),
                         [](const ::testing::TestParamInfo<std::tuple<CodePath, size_t>>& p) {
                           const Vector& v = Vectors()[std::get<1>(p.param)];
                           return std::string(PathName(std::get<0>(p.param))) + "_" + v.source +
                                  "_" + v.mode;
                         });

}  // namespace
}  // namespace pelorin::cipher_test
