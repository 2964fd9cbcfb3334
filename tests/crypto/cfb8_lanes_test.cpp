// AES-128 in 8-bit CFB from a fixed IV (Cfb8Lanes): the published vectors, OpenSSL's
// aes-128-cfb8 on buffers of every awkward length, one at a time and in batches whose lanes
// finish at different moments, on the AES-instruction path and on the portable one.
#include "crypto/cfb8_lanes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "block_cipher_test_support.h"

namespace pelorin::cipher_test {
namespace {

struct EvpContextDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

Bytes OpenSslCfb8(const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, EvpContextDeleter> ctx(EVP_CIPHER_CTX_new());
  Bytes out(in.size() + 16);
  int written = 0;
  int final = 0;
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cfb8(), nullptr, key.data(), iv.data(),
                        encrypt ? 1 : 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) !=
          1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + written, &final) != 1) {
    throw std::runtime_error("OpenSSL aes-128-cfb8 failed");
  }
  out.resize(static_cast<size_t>(written + final));
  return out;
}

Bytes OpenSslEcbBlock(const Bytes& key, const Bytes& block) {
  std::unique_ptr<EVP_CIPHER_CTX, EvpContextDeleter> ctx(EVP_CIPHER_CTX_new());
  Bytes out(32);
  int written = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &written, block.data(), 16) != 1 || written != 16) {
    throw std::runtime_error("OpenSSL aes-128-ecb failed");
  }
  out.resize(16);
  return out;
}

Bytes RandomBytesOf(std::mt19937& rng, size_t size) {
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Lengths around the eight-byte groups, the 16-byte shift register and longer runs.
const std::vector<size_t> kLengths = {0,  1,  2,  3,  4,  5,  7,  8,   9,   12,   15,
                                      16, 17, 30, 31, 63, 64, 65, 120, 129, 1000, 4099};

class Cfb8LanesTest : public CipherPathTest {
 protected:
  void SetUp() override {
    CipherPathTest::SetUp();
    if (IsSkipped()) return;
    key_ = RandomBytesOf(rng_, 16);
    iv_ = RandomBytesOf(rng_, 16);
    lanes_ = std::make_unique<Cfb8Lanes>(key_.data(), iv_.data());
    ASSERT_EQ(lanes_->UsesAesNi(), ExpectAesNi(GetParam()));
    ASSERT_EQ(lanes_->UsesVaes(), ExpectVaes(GetParam()));
  }

  // Random buffers of the given lengths and OpenSSL's cipher text of each.
  void MakeBuffers(const std::vector<size_t>& lengths, std::vector<Bytes>& plain,
                   std::vector<Bytes>& cipher) {
    plain.clear();
    cipher.clear();
    for (size_t n : lengths) {
      plain.push_back(RandomBytesOf(rng_, n));
      cipher.push_back(OpenSslCfb8(key_, iv_, plain.back(), true));
    }
  }

  std::mt19937 rng_{20261219};
  Bytes key_;
  Bytes iv_;
  std::unique_ptr<Cfb8Lanes> lanes_;
};

TEST_P(Cfb8LanesTest, PublishedAes128VectorsOneByOneAndAsABatch) {
  std::ifstream file(std::string(PELORIN_TEST_DATA) + "/crypto/rijndael_vectors.txt");
  std::string line;
  int found = 0;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string cipher, mode, key, iv, plain, expected;
    fields >> cipher >> mode >> key >> iv >> plain >> expected;
    if (cipher != "Rijndael" || mode != "CFB8" || key.size() != 32) continue;
    ++found;
    const Bytes k = FromHex(key), v = FromHex(iv), p = FromHex(plain), e = FromHex(expected);
    Cfb8Lanes lanes(k.data(), v.data());

    Bytes buffer = p;
    lanes.Encrypt(buffer.data(), buffer.size());
    EXPECT_EQ(ToHex(buffer), ToHex(e));
    lanes.Decrypt(buffer.data(), buffer.size());
    EXPECT_EQ(ToHex(buffer), ToHex(p));

    // The same vector twice in one batch, beside a prefix of itself: each from the IV.
    Bytes a = p, b = p, c(p.begin(), p.begin() + 5);
    const Cfb8Piece pieces[] = {{a.data(), a.size()}, {c.data(), c.size()}, {b.data(), b.size()}};
    lanes.EncryptMany(pieces);
    EXPECT_EQ(ToHex(a), ToHex(e));
    EXPECT_EQ(ToHex(b), ToHex(e));
    EXPECT_EQ(ToHex(c), ToHex(Bytes(e.begin(), e.begin() + 5)));
    lanes.DecryptMany(pieces);
    EXPECT_EQ(ToHex(a), ToHex(p));
    EXPECT_EQ(ToHex(b), ToHex(p));
  }
  EXPECT_EQ(found, 1) << "the AES-128 CFB8 example of the vector file";
}

TEST_P(Cfb8LanesTest, SingleBuffersAgreeWithOpenSsl) {
  std::vector<Bytes> plain, cipher;
  MakeBuffers(kLengths, plain, cipher);
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE("length " + std::to_string(plain[i].size()));
    Bytes buffer = plain[i];
    lanes_->Encrypt(buffer.data(), buffer.size());
    EXPECT_EQ(ToHex(buffer), ToHex(cipher[i]));
    // Decrypt on its own copy too, so a decryption that leaned on encryption's state fails.
    Bytes back = cipher[i];
    lanes_->Decrypt(back.data(), back.size());
    EXPECT_EQ(ToHex(back), ToHex(plain[i]));
  }
}

// Batches of 1 to 33 buffers of shuffled lengths: fewer buffers than lanes (8 on the AES
// instructions, 16 two to a register on the vector ones, an odd count leaving half a register
// idle), lanes refilled as the short ones finish, a long buffer running on alone; empty pieces
// in between.
TEST_P(Cfb8LanesTest, BatchesAgreeWithOpenSslBufferByBuffer) {
  for (size_t count : {1u, 3u, 8u, 9u, 15u, 16u, 17u, 20u, 33u}) {
    for (int round = 0; round < 4; ++round) {
      std::vector<size_t> lengths;
      for (size_t i = 0; i < count; ++i) lengths.push_back(kLengths[rng_() % kLengths.size()]);
      if (round == 0) lengths.back() = 4099;  // one long buffer after the others
      std::vector<Bytes> plain, cipher;
      MakeBuffers(lengths, plain, cipher);

      std::vector<Bytes> buffers = plain;
      std::vector<Cfb8Piece> pieces;
      for (Bytes& b : buffers) pieces.push_back({b.data(), b.size()});
      lanes_->EncryptMany(pieces);
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(ToHex(buffers[i]), ToHex(cipher[i]))
            << "piece " << i << " of " << count << ", length " << lengths[i];
      }
      lanes_->DecryptMany(pieces);
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(ToHex(buffers[i]), ToHex(plain[i]))
            << "piece " << i << " of " << count << ", length " << lengths[i];
      }
    }
  }
  lanes_->EncryptMany({});
  lanes_->DecryptMany({});
}

// Without an IV the register starts from E(zero block), as the framework's Rijndael does when
// it is keyed without one; both paths give the same bytes for the same key.
TEST_P(Cfb8LanesTest, DefaultIvIsTheEncryptedZeroBlock) {
  const Bytes defaultIv = OpenSslEcbBlock(key_, Bytes(16, 0));
  Cfb8Lanes lanes(key_.data(), nullptr);
  const Bytes plain = RandomBytesOf(rng_, 77);
  Bytes buffer = plain;
  lanes.Encrypt(buffer.data(), buffer.size());
  EXPECT_EQ(ToHex(buffer), ToHex(OpenSslCfb8(key_, defaultIv, plain, true)));

  TDCP_rijndael framework;
  framework.Init(key_.data(), 128, nullptr);
  Bytes viaFramework(plain.size());
  framework.EncryptCFB8bit(plain.data(), viaFramework.data(), plain.size());
  EXPECT_EQ(ToHex(buffer), ToHex(viaFramework));
}

bool Contains(const uint8_t* data, size_t size, const Bytes& needle) {
  return std::search(data, data + size, needle.begin(), needle.end()) != data + size;
}

// The key (round key 0 of the schedule, also kept as big-endian words on the portable path) and
// the IV are gone from the object's memory once it is destroyed.
TEST_P(Cfb8LanesTest, DestructionWipesKeyScheduleAndIv) {
  Bytes swapped = key_;
  for (size_t i = 0; i < swapped.size(); i += 4)
    std::reverse(swapped.begin() + i, swapped.begin() + i + 4);
  alignas(Cfb8Lanes) uint8_t storage[sizeof(Cfb8Lanes)];
  auto* lanes = new (storage) Cfb8Lanes(key_.data(), iv_.data());
  ASSERT_TRUE(Contains(storage, sizeof(storage), key_) ||
              Contains(storage, sizeof(storage), swapped));
  ASSERT_TRUE(Contains(storage, sizeof(storage), iv_));
  std::destroy_at(lanes);
  EXPECT_FALSE(Contains(storage, sizeof(storage), key_));
  EXPECT_FALSE(Contains(storage, sizeof(storage), swapped));
  EXPECT_FALSE(Contains(storage, sizeof(storage), iv_));
}

PELORIN_INSTANTIATE_CIPHER_PATHS(Cfb8LanesTest);

}  // namespace
}  // namespace pelorin::cipher_test
