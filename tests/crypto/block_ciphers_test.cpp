// Identity, self-tests, key checks and key handling of the two block ciphers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_cipher_test_support.h"

namespace pelorin::cipher_test {
namespace {

// The block must be exactly one cipher block long, since EncryptECB is given no length.
Bytes EcbOf(TDCP_blockcipher& cipher, const Bytes& block) {
  Bytes out(block.size());
  cipher.EncryptECB(block.data(), out.data());
  return out;
}

// The encryption of a fixed block under a key given with an explicit size in bits.
Bytes Fingerprint(const TCipherClass& cls, const Bytes& key, uint32_t bits) {
  // A new cipher each time keeps earlier keys out of the result. The size in bits is passed apart
  // from the buffer, so a test can give two key bytes and declare only 12 bits.
  auto cipher = CreateBlockCipher(cls);
  cipher->Init(key.data(), bits, nullptr);
  return EcbOf(*cipher, Bytes(BlockBytes(*cipher), 0x3C));
}

TEST(BlockCipherClasses, CarryTheirFixedIdentity) {
  // Sizes are in bits. Rijndael's minimum of 0 is only the declared value: KeySizeIsChecked
  // expects an Init with 0 bits to be refused.
  struct Expected {
    const TCipherClass* cls;
    int id;
    const char* name;
    int maxKey, minKey, block;
  } const table[] = {
      {&TDCP_rijndael::StaticClass(), 9, "Rijndael", 256, 0, 128},
      {&TDCP_blowfish::StaticClass(), 5, "Blowfish", 448, 8, 64},
  };
  for (const Expected& e : table) {
    EXPECT_EQ(e.cls->GetId(), e.id);
    EXPECT_EQ(e.cls->GetAlgorithm(), e.name);
    EXPECT_EQ(e.cls->GetMaxKeySize(), e.maxKey);
    EXPECT_EQ(e.cls->minKeySize, e.minKey);
    EXPECT_EQ(e.cls->GetBlockSize(), e.block);
    auto cipher = CreateBlockCipher(*e.cls);
    // Compares addresses, so an object must report the very StaticClass() instance that created
    // it, not an equal copy.
    EXPECT_EQ(&cipher->Class(), e.cls);
    EXPECT_FALSE(cipher->Initialized());
    EXPECT_EQ(cipher->CipherMode(), TDCP_ciphermode::cmCBC);
  }
}

class BlockCiphers : public CipherPathTest {};
PELORIN_INSTANTIATE_CIPHER_PATHS(BlockCiphers);

TEST_P(BlockCiphers, SelfTestsPassOnThePathInUse) {
  EXPECT_TRUE(TDCP_rijndael::SelfTest());
  EXPECT_TRUE(TDCP_blowfish::SelfTest());
  EXPECT_TRUE(TDCP_rijndael::StaticClass().SelfTest());
  TDCP_rijndael cipher;
  // The temporary key buffer lives until the end of this statement, which is long enough for Init
  // to read it.
  cipher.Init(Bytes(32).data(), 256, nullptr);
  EXPECT_EQ(cipher.UsesAesNi(), ExpectAesNi(GetParam()));
  EXPECT_EQ(cipher.UsesVaes(), ExpectVaes(GetParam()));
  // The path flags belong to the keyed state: Burn must clear both, whatever path was in use.
  cipher.Burn();
  EXPECT_FALSE(cipher.UsesAesNi());
  EXPECT_FALSE(cipher.UsesVaes());
}

// The table probes both ends of each range and sizes that are not whole bytes. For Rijndael 4 and
// 12 bits pass, while 130 is refused although it lies below the maximum of 256. For Blowfish 4
// bits fall under its minimum of 8.
TEST_P(BlockCiphers, KeySizeIsChecked) {
  struct Case {
    const TCipherClass* cls;
    uint32_t bits;
    bool accepted;
  } const cases[] = {
      {&TDCP_rijndael::StaticClass(), 0, false},   {&TDCP_rijndael::StaticClass(), 4, true},
      {&TDCP_rijndael::StaticClass(), 12, true},   {&TDCP_rijndael::StaticClass(), 130, false},
      {&TDCP_rijndael::StaticClass(), 256, true},  {&TDCP_rijndael::StaticClass(), 258, false},
      {&TDCP_rijndael::StaticClass(), 260, false}, {&TDCP_rijndael::StaticClass(), 264, false},
      {&TDCP_blowfish::StaticClass(), 0, false},   {&TDCP_blowfish::StaticClass(), 4, false},
      {&TDCP_blowfish::StaticClass(), 8, true},    {&TDCP_blowfish::StaticClass(), 12, true},
      {&TDCP_blowfish::StaticClass(), 448, true},  {&TDCP_blowfish::StaticClass(), 450, false},
      {&TDCP_blowfish::StaticClass(), 452, false}, {&TDCP_blowfish::StaticClass(), 456, false},
  };
  // Long enough for every size tried, the largest being 456 bits or 57 bytes, so even a wrongly
  // accepted size would stay inside the buffer.
  const Bytes key(64, 0xA5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls->algorithm) + " " + std::to_string(c.bits) + " bits");
    // A keyed cipher: a refused Init burns it as well.
    auto cipher = CreateBlockCipher(*c.cls);
    cipher->Init(key.data(), 64, nullptr);
    if (c.accepted) {
      cipher->Init(key.data(), c.bits, nullptr);
      EXPECT_TRUE(cipher->Initialized());
      continue;
    }
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared as well.
    try {
      cipher->Init(key.data(), c.bits, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const EDCP_cipher& e) {
      EXPECT_STREQ(e.what(), "Invalid key size");
    }
    EXPECT_FALSE(cipher->Initialized());
    // Sixteen bytes hold one block of either cipher. Without a key the call must throw instead of
    // encrypting with what the earlier key left behind.
    Bytes block(16);
    EXPECT_THROW(cipher->EncryptECB(block.data(), block.data()), EDCP_blockcipher);
  }
}

// The size in bits is rounded down to bytes: 12 / 8 = 1, so only 0xAB counts. The last check uses
// another first byte to show that the fingerprint does depend on the key.
TEST_P(BlockCiphers, OnlyTheWholeBytesOfTheKeySizeAreUsed) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    // 12 bits: one key byte; the second byte is never read.
    const Bytes a = Fingerprint(*cls, {0xAB, 0xCD}, 12);
    EXPECT_EQ(a, Fingerprint(*cls, {0xAB, 0x00}, 12)) << cls->algorithm;
    EXPECT_EQ(a, Fingerprint(*cls, {0xAB}, 8)) << cls->algorithm;
    EXPECT_NE(a, Fingerprint(*cls, {0xAC}, 8)) << cls->algorithm;
  }
}

TEST_P(BlockCiphers, RijndaelZeroExtendsToTheNextStandardKeyLength) {
  const Bytes key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15,
                     0x88, 0x09, 0xcf, 0x4f, 0x3c, 0x76, 0x2e, 0x71, 0x60, 0xf3, 0x8b,
                     0x4d, 0xa5, 0x6a, 0x78, 0x4d, 0x90, 0x45, 0x19, 0x0c, 0xfe};
  const TCipherClass& cls = TDCP_rijndael::StaticClass();
  // Takes the first n key bytes and appends zeros up to padded bytes. It needs n to be at most 32
  // and padded at least n, as a smaller value would cut the key instead.
  auto prefix = [&](size_t n, size_t padded) {
    Bytes k(key.begin(), key.begin() + static_cast<long>(n));
    k.resize(padded, 0);
    return k;
  };
  // The cases sit on both sides of each step: 16 bytes stay at 16 while 17 go to 24, and 24 stay
  // while 25 go to 32.
  struct Case {
    size_t bytes;     // key bytes given
    size_t standard;  // the standard length they are extended to
  } const cases[] = {{1, 16},  {15, 16}, {16, 16}, {17, 24}, {20, 24},
                     {24, 24}, {25, 32}, {31, 32}, {32, 32}};
  for (const Case& c : cases) {
    // For 20 bytes, the left side passes 160 bits and leaves the extension to the cipher; the
    // right side passes the same bytes with four zeros added, as 192 bits.
    EXPECT_EQ(Fingerprint(cls, prefix(c.bytes, c.bytes), static_cast<uint32_t>(8 * c.bytes)),
              Fingerprint(cls, prefix(c.bytes, c.standard), static_cast<uint32_t>(8 * c.standard)))
        << c.bytes << " bytes";
  }
  // 128 bits and the same key with one zero byte more (136 bits) are different ciphers:
  // AES-128 against AES-192.
  EXPECT_NE(Fingerprint(cls, prefix(16, 17), 136), Fingerprint(cls, prefix(16, 16), 128));
}

TEST_P(BlockCiphers, DefaultIvIsTheEncryptedZeroBlock) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    auto cipher = CreateBlockCipher(*cls);
    const Bytes key(32, 0x42);
    // 256 bits is a size both ciphers accept, so one key serves the whole loop.
    cipher->Init(key.data(), 256, nullptr);
    const size_t b = BlockBytes(*cipher);
    const Bytes zero(b, 0);
    // Runs between Init and GetIV, so the checks below also need EncryptECB to leave the chaining
    // value alone.
    const Bytes iv = EcbOf(*cipher, zero);
    Bytes cv(b);
    cipher->GetIV(cv.data());
    EXPECT_EQ(cv, iv) << cls->algorithm;
    // CBC of a zero block from the default IV: E(zero xor E(zero)) = E(E(zero)).
    Bytes out(b);
    cipher->EncryptCBC(zero.data(), out.data(), b);
    EXPECT_EQ(out, EcbOf(*cipher, iv)) << cls->algorithm;

    // An explicit IV is taken as given.
    const Bytes explicitIv(b, 0x07);
    // Keying again also replaces the chaining value that EncryptCBC has just moved on.
    cipher->Init(key.data(), 256, explicitIv.data());
    cipher->GetIV(cv.data());
    EXPECT_EQ(cv, explicitIv);
  }
}

}  // namespace
}  // namespace pelorin::cipher_test
