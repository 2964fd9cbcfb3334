// The framework around every cipher: keying from a passphrase, the string operations, the
// mode dispatch and the published properties.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/algorithms.h"
#include "crypto/base64.h"
#include "crypto/blowfish.h"
#include "crypto/rijndael.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"

namespace pelorin {
namespace {

// Keys ciphers from passphrases and checks them against ciphers keyed by hand with the same digest
// bytes, then tests string encryption, mode dispatch and the fixed class properties. Keys are not
// read back: two objects count as equally keyed when they encrypt the same zero block to the same
// bytes. A chaining operation moves an object's register on, so the tests take a fresh object or
// call Reset wherever they need the starting state again.
std::string Digest(const THashClass& cls, const std::string& text) {
  std::string out(static_cast<size_t>(cls.hashSize / 8), '\0');
  auto h = cls.Create();
  h->Init();
  h->UpdateString(text);
  h->Final(out.data());
  return out;
}

// Encrypts a block of zeros in place as a fingerprint of the key. The buffer fits the largest
// block used here, 128 bits; Blowfish's 64-bit block needs only the first eight bytes.
std::array<uint8_t, 16> EcbOf(TDCP_blockcipher& c) {
  std::array<uint8_t, 16> block{};
  c.EncryptECB(block.data(), block.data());
  return block;
}

// The expected key length is the digest length, capped at the cipher's maximum. SHA-512 gives 512
// bits, of which Rijndael takes 256 and Blowfish 448; SHA-1's 160 bits are used whole by both.
TEST(InitFromString, KeysWithTheLeadingBytesOfTheDigest) {
  struct Case {
    const TCipherClass* cipher;
    const THashClass* hash;
    uint32_t keyBits;
  } cases[] = {
      {&TDCP_rijndael::StaticClass(), &TDCP_sha256::StaticClass(), 256},
      {&TDCP_rijndael::StaticClass(), &TDCP_sha1::StaticClass(), 160},
      {&TDCP_rijndael::StaticClass(), &TDCP_sha512::StaticClass(), 256},
      {&TDCP_blowfish::StaticClass(), &TDCP_sha1::StaticClass(), 160},
      {&TDCP_blowfish::StaticClass(), &TDCP_sha384::StaticClass(), 384},
      {&TDCP_blowfish::StaticClass(), &TDCP_sha512::StaticClass(), 448},
  };
  // The third passphrase holds a two-byte UTF-8 character, so a conversion to another encoding
  // before hashing would change the key.
  for (const char* passphrase : {"", "correct horse", "p\xC3\xA4ss"}) {
    for (const Case& c : cases) {
      auto fromString = c.cipher->Create();
      auto direct = c.cipher->Create();
      fromString->InitFromString(passphrase, *c.hash);
      const std::string digest = Digest(*c.hash, passphrase);
      // Init takes the length in bits and a pointer to the start of the digest: 256 bits of a
      // SHA-512 digest are its first 32 of 64 bytes.
      direct->Init(digest.data(), c.keyBits, nullptr);
      auto& a = dynamic_cast<TDCP_blockcipher&>(*fromString);
      auto& b = dynamic_cast<TDCP_blockcipher&>(*direct);
      EXPECT_EQ(EcbOf(a), EcbOf(b)) << c.cipher->algorithm << "/" << c.hash->algorithm;
      // Both start from the default IV, so their chaining values agree too.
      std::array<uint8_t, 16> ivA{}, ivB{};
      a.GetIV(ivA.data());
      b.GetIV(ivB.data());
      EXPECT_EQ(ivA, ivB);
    }
  }
}

// A second passphrase must replace the first completely, with no Burn or Reset in between.
TEST(InitFromString, RekeysAnInitialisedCipher) {
  TDCP_rijndael a, b;
  a.InitFromString("first", TDCP_sha256::StaticClass());
  a.InitFromString("second", TDCP_sha256::StaticClass());
  b.InitFromString("second", TDCP_sha256::StaticClass());
  EXPECT_EQ(EcbOf(a), EcbOf(b));
}

TEST(CipherStrings, RoundTripOnFreshIdenticallyKeyedObjects) {
  for (const std::string& text : {std::string(), std::string("x"), std::string("secret value"),
                                  std::string(1000, '\x7f'), std::string("a\0b", 3)}) {
    for (const TCipherClass* cls : AllCipherClasses()) {
      // Decryption needs its own object, because EncryptString has already moved the chain of the
      // first one past the start.
      auto enc = cls->Create();
      auto dec = cls->Create();
      enc->InitFromString("key", TDCP_sha1::StaticClass());
      dec->InitFromString("key", TDCP_sha1::StaticClass());
      const std::string sealed = enc->EncryptString(text);
      // The cipher text is as long as the text, and Base64 turns each started group of three bytes
      // into four characters: 12 bytes give 14 / 3 * 4 = 16, one byte gives 4, none gives 0.
      EXPECT_EQ(sealed.size(), (text.size() + 2) / 3 * 4);
      if (text.empty()) {
        EXPECT_EQ(sealed, "");
      }
      EXPECT_EQ(dec->DecryptString(sealed), text) << cls->algorithm;
    }
  }
}

// Equal texts encrypt differently in a row because the second call goes on from the register the
// first one left. Reset goes back to the start under the same key, so the first result returns.
TEST(CipherStrings, ChainIsNotResetBetweenCalls) {
  TDCP_rijndael c;
  c.InitFromString("key", TDCP_sha256::StaticClass());
  const std::string first = c.EncryptString("same text");
  const std::string second = c.EncryptString("same text");
  EXPECT_NE(first, second);
  c.Reset();
  EXPECT_EQ(c.EncryptString("same text"), first);
}

TEST(CipherStrings, AlwaysEightBitCfbWhateverTheMode) {
  TDCP_rijndael cbc, ctr, cfb8;
  for (TDCP_rijndael* c : {&cbc, &ctr, &cfb8}) c->InitFromString("k", TDCP_sha256::StaticClass());
  ctr.SetCipherMode(TDCP_ciphermode::cmCTR);
  // Seventeen bytes are one more than a Rijndael block, so the shift register has been replaced
  // completely before the last byte.
  std::string manual = "seventeen bytes!!";
  cfb8.EncryptCFB8bit(manual.data(), manual.data(), manual.size());
  EXPECT_EQ(cbc.EncryptString("seventeen bytes!!"), ctr.EncryptString("seventeen bytes!!"));
  // The objects above have already advanced their chains, so the comparison with the manual result
  // needs a new one.
  TDCP_rijndael again;
  again.InitFromString("k", TDCP_sha256::StaticClass());
  EXPECT_EQ(again.EncryptString("seventeen bytes!!"), Base64EncodeString(manual));
}

TEST(CipherModeDispatch, EachModeReachesItsOperation) {
  const TDCP_ciphermode modes[] = {TDCP_ciphermode::cmCBC, TDCP_ciphermode::cmCFB8bit,
                                   TDCP_ciphermode::cmCFBblock, TDCP_ciphermode::cmOFB,
                                   TDCP_ciphermode::cmCTR};
  // 37 bytes are two 16-byte blocks and a rest of five, so each mode also has to handle an
  // incomplete last block.
  const std::string plain(37, 'p');
  for (TDCP_ciphermode mode : modes) {
    TDCP_rijndael viaMode, direct, back;
    // All three share key and starting IV; only the way the operation is called differs.
    for (TDCP_rijndael* c : {&viaMode, &direct, &back}) {
      c->InitFromString("k", TDCP_sha256::StaticClass());
    }
    viaMode.SetCipherMode(mode);
    back.SetCipherMode(mode);
    std::string a = plain, b = plain;
    viaMode.Encrypt(a.data(), a.data(), a.size());
    switch (mode) {
      case TDCP_ciphermode::cmCBC:
        direct.EncryptCBC(b.data(), b.data(), b.size());
        break;
      case TDCP_ciphermode::cmCFB8bit:
        direct.EncryptCFB8bit(b.data(), b.data(), b.size());
        break;
      case TDCP_ciphermode::cmCFBblock:
        direct.EncryptCFBblock(b.data(), b.data(), b.size());
        break;
      case TDCP_ciphermode::cmOFB:
        direct.EncryptOFB(b.data(), b.data(), b.size());
        break;
      case TDCP_ciphermode::cmCTR:
        direct.EncryptCTR(b.data(), b.data(), b.size());
        break;
    }
    EXPECT_EQ(a, b) << static_cast<int>(mode);
    // Without this check a dispatch that left the buffer untouched could still pass the round trip
    // below.
    EXPECT_NE(a, plain);
    back.Decrypt(a.data(), a.data(), a.size());
    EXPECT_EQ(a, plain) << static_cast<int>(mode);
  }
}

// Input and output are the same buffer, so the final comparison shows that the mode is rejected
// before a byte is written, in both directions.
TEST(CipherModeDispatch, UnknownModeRaisesAndLeavesOutputAlone) {
  TDCP_rijndael c;
  c.InitFromString("k", TDCP_sha256::StaticClass());
  c.SetCipherMode(static_cast<TDCP_ciphermode>(7));
  std::string data = "plain text stays plain";
  const std::string before = data;
  EXPECT_THROW(c.Encrypt(data.data(), data.data(), data.size()), EDCP_blockcipher);
  EXPECT_THROW(c.Decrypt(data.data(), data.data(), data.size()), EDCP_blockcipher);
  EXPECT_EQ(data, before);
}

// The setters accept a value and drop it: the getters go on reporting what belongs to the class.
TEST(CipherProperties, AssigningChangesNothing) {
  TDCP_rijndael r;
  r.SetId(1);
  r.SetAlgorithm("x");
  r.SetMaxKeySize(8);
  r.SetBlockSize(64);
  EXPECT_EQ(r.Id(), 9);
  EXPECT_EQ(r.Algorithm(), "Rijndael");
  EXPECT_EQ(r.MaxKeySize(), 256);
  EXPECT_EQ(r.BlockSize(), 128);
  TDCP_blowfish b;
  EXPECT_EQ(b.Id(), 5);
  EXPECT_EQ(b.Algorithm(), "Blowfish");
  EXPECT_EQ(b.MaxKeySize(), 448);
  EXPECT_EQ(b.BlockSize(), 64);
  EXPECT_EQ(b.CipherMode(), TDCP_ciphermode::cmCBC);
}

TEST(CryptoSelfTest, EveryAlgorithmPasses) {
  EXPECT_TRUE(CryptoSelfTest());
  // CryptoSelfTest gives a single result; the loops name the algorithm that failed.
  for (const THashClass* h : AllHashClasses()) EXPECT_TRUE(h->SelfTest()) << h->algorithm;
  for (const TCipherClass* c : AllCipherClasses()) EXPECT_TRUE(c->SelfTest()) << c->algorithm;
}

}  // namespace
}  // namespace pelorin
