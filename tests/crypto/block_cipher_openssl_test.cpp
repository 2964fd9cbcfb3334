// Differential test against OpenSSL's EVP ciphers on random keys, IVs and inputs. Where a mode
// here is the standard one (whole blocks in CBC and ECB; CFB-block, OFB and CTR, whose tails
// match the standard streaming tails within one call; 8-bit CFB) both must agree exactly.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "block_cipher_test_support.h"

namespace pelorin::cipher_test {
namespace {

struct EvpCipherDeleter {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct EvpContextDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// One OpenSSL encryption or decryption of a whole buffer, without padding.
Bytes Evp(const std::string& name, const Bytes& key, const Bytes& iv, const Bytes& in,
          bool encrypt) {
  std::unique_ptr<EVP_CIPHER, EvpCipherDeleter> cipher(
      EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr));
  if (!cipher) throw std::runtime_error("OpenSSL has no " + name);
  std::unique_ptr<EVP_CIPHER_CTX, EvpContextDeleter> ctx(EVP_CIPHER_CTX_new());
  const int enc = encrypt ? 1 : 0;
  if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, enc, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv.empty() ? nullptr : iv.data(), enc,
                         nullptr) != 1) {
    throw std::runtime_error("OpenSSL init failed for " + name);
  }
  Bytes out(in.size() + 32);
  int written = 0, final = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) !=
          1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + written, &final) != 1) {
    throw std::runtime_error("OpenSSL update failed for " + name);
  }
  out.resize(static_cast<size_t>(written + final));
  return out;
}

// The legacy provider (Blowfish), loaded once with the default provider beside it, since an
// explicit load switches off the implicit default. Both are unloaded when the program ends.
class LegacyProviders {
 public:
  LegacyProviders()
      : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")),
        default_(legacy_ != nullptr ? OSSL_PROVIDER_load(nullptr, "default") : nullptr) {}
  ~LegacyProviders() {
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
  }
  LegacyProviders(const LegacyProviders&) = delete;
  LegacyProviders& operator=(const LegacyProviders&) = delete;
  bool Loaded() const { return legacy_ != nullptr && default_ != nullptr; }

 private:
  OSSL_PROVIDER* legacy_;
  OSSL_PROVIDER* default_;
};

bool LegacyProviderLoaded() {
  static const LegacyProviders providers;
  return providers.Loaded();
}

Bytes Random(std::mt19937& random, size_t size) {
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

struct ModeCase {
  const char* evpSuffix;  // OpenSSL name after "AES-<bits>-" or "BF-"
  TDCP_ciphermode mode;   // ignored for ECB
  bool ecb;
  bool wholeBlocks;  // only whole blocks compare (the standard mode has no tail rule)
};

// Runs our cipher over the input; with chunks, in several calls split at block boundaries.
Bytes Ours(TDCP_blockcipher& cipher, const ModeCase& m, const Bytes& in, bool encrypt,
           std::mt19937* chunks) {
  Bytes out(in.size());
  const size_t b = BlockBytes(cipher);
  if (m.ecb) {
    for (size_t i = 0; i < in.size(); i += b) {
      if (encrypt) {
        cipher.EncryptECB(in.data() + i, out.data() + i);
      } else {
        cipher.DecryptECB(in.data() + i, out.data() + i);
      }
    }
    return out;
  }
  cipher.SetCipherMode(m.mode);
  for (size_t i = 0; i < in.size();) {
    size_t n = in.size() - i;
    if (chunks != nullptr && m.mode != TDCP_ciphermode::cmCFB8bit) {
      n = std::min(n, b * (1 + (*chunks)() % 40));
    }
    if (encrypt) {
      cipher.Encrypt(in.data() + i, out.data() + i, n);
    } else {
      cipher.Decrypt(in.data() + i, out.data() + i, n);
    }
    i += n;
  }
  return out;
}

void Compare(const TCipherClass& cls, const ModeCase& m, const std::string& evpName,
             const Bytes& ourKey, const Bytes& evpKey, const Bytes& iv, const Bytes& plain,
             std::mt19937& random) {
  SCOPED_TRACE(evpName + " key " + ToHex(ourKey) + " iv " + ToHex(iv) + " size " +
               std::to_string(plain.size()));
  const auto keyBits = static_cast<uint32_t>(ourKey.size() * 8);
  const Bytes expected = Evp(evpName, evpKey, iv, plain, true);
  auto cipher = CreateBlockCipher(cls);
  const void* ivPointer = m.ecb ? nullptr : iv.data();
  cipher->Init(ourKey.data(), keyBits, ivPointer);
  ASSERT_EQ(ToHex(Ours(*cipher, m, plain, true, nullptr)), ToHex(expected)) << "encrypt";
  cipher->Init(ourKey.data(), keyBits, ivPointer);
  ASSERT_EQ(ToHex(Ours(*cipher, m, expected, false, nullptr)), ToHex(plain)) << "decrypt";
  // Several calls split at block boundaries continue the chain exactly.
  if (!m.ecb && plain.size() % BlockBytes(*cipher) == 0) {
    cipher->Init(ourKey.data(), keyBits, ivPointer);
    ASSERT_EQ(ToHex(Ours(*cipher, m, plain, true, &random)), ToHex(expected)) << "in chunks";
    cipher->Init(ourKey.data(), keyBits, ivPointer);
    ASSERT_EQ(ToHex(Ours(*cipher, m, expected, false, &random)), ToHex(plain)) << "in chunks";
  }
}

size_t RandomSize(std::mt19937& random, size_t block, bool wholeBlocks) {
  // Mostly small sizes, sometimes a few KiB, so the eight-block and chunked paths both run.
  size_t size = random() % 4 == 0 ? random() % 5000 : random() % 300;
  if (wholeBlocks) size = size / block * block;
  return size;
}

class OpenSslDifferential : public CipherPathTest {};
PELORIN_INSTANTIATE_CIPHER_PATHS(OpenSslDifferential);

TEST_P(OpenSslDifferential, RijndaelAgreesWithAes) {
  const ModeCase modes[] = {
      {"ECB", TDCP_ciphermode::cmCBC, true, true},
      {"CBC", TDCP_ciphermode::cmCBC, false, true},
      {"CFB", TDCP_ciphermode::cmCFBblock, false, false},
      {"OFB", TDCP_ciphermode::cmOFB, false, false},
      {"CTR", TDCP_ciphermode::cmCTR, false, false},
      {"CFB8", TDCP_ciphermode::cmCFB8bit, false, false},
  };
  std::mt19937 random(20240611);
  for (const ModeCase& m : modes) {
    for (int round = 0; round < 60; ++round) {
      // Any key length in bytes: ours zero-extends, so OpenSSL gets the extended key.
      const size_t keyBytes = 1 + random() % 32;
      const size_t standard = keyBytes <= 16 ? 16 : keyBytes <= 24 ? 24 : 32;
      const Bytes key = Random(random, keyBytes);
      Bytes evpKey = key;
      evpKey.resize(standard, 0);
      Bytes iv = m.ecb ? Bytes() : Random(random, 16);
      if (m.mode == TDCP_ciphermode::cmCTR && round % 3 == 0) {
        // Start close to a carry through the low 64 bits or a wrap of the whole counter.
        std::fill(iv.begin() + (round % 2 == 0 ? 0 : 8), iv.end() - 1, 0xFF);
        iv[15] = static_cast<uint8_t>(0xF0 + random() % 16);
      }
      const Bytes plain = Random(random, RandomSize(random, 16, m.wholeBlocks));
      const std::string name = "AES-" + std::to_string(standard * 8) + "-" + m.evpSuffix;
      Compare(TDCP_rijndael::StaticClass(), m, name, key, evpKey, iv, plain, random);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(OpenSslDifferential, BlowfishAgreesWithTheLegacyProvider) {
  if (!LegacyProviderLoaded()) {
    GTEST_SKIP() << "OpenSSL's legacy provider (Blowfish) is not loadable; Blowfish is covered "
                    "by the published vectors only";
  }
  const ModeCase modes[] = {
      {"ECB", TDCP_ciphermode::cmCBC, true, true},
      {"CBC", TDCP_ciphermode::cmCBC, false, true},
      {"CFB", TDCP_ciphermode::cmCFBblock, false, false},
      {"OFB", TDCP_ciphermode::cmOFB, false, false},
  };
  std::mt19937 random(448);
  for (const ModeCase& m : modes) {
    for (int round = 0; round < 40; ++round) {
      const Bytes key = Random(random, 1 + random() % 56);
      const Bytes iv = m.ecb ? Bytes() : Random(random, 8);
      const Bytes plain = Random(random, RandomSize(random, 8, m.wholeBlocks));
      Compare(TDCP_blowfish::StaticClass(), m, std::string("BF-") + m.evpSuffix, key, key, iv,
              plain, random);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace pelorin::cipher_test
