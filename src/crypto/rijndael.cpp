/*
 * Encrypts and decrypts 16-byte AES blocks. The lookup tables are built at compile time; InitKey
 * expands a key into an encryption and a decryption schedule and picks the code path, and the
 * block and mode methods then choose their kernel by the two flags it set. The portable functions
 * read the schedules as big-endian words, while the processor kernels read the same round keys as
 * bytes. A key must be set before blocks are processed, and Burn clears the schedules, the round
 * count and the flags.
 */
#include "crypto/rijndael.h"

#include <bit>
#include <cstring>

#include "crypto/block_cipher_internal.h"
#include "crypto/byte_order.h"
#include "crypto/cpu_features.h"
#include "crypto/rijndael_aesni.h"
#include "crypto/rijndael_vaes.h"
#include "crypto/secure_wipe.h"

namespace pelorin {
namespace {

using namespace block_cipher_internal;
using byte_order::LoadBe32;
using byte_order::StoreBe32;

// ---- Tables, computed at compile time from the field arithmetic of the standard -------------

constexpr uint8_t XTime(uint8_t x) {
  // Doubling in the cipher's byte field: when the top bit is shifted out, xoring 0x1B reduces the
  // result, so 0x57 gives 0xAE and 0x80 gives 0x1B.
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0x00));
}

// Shift-and-add multiplication in which addition is xor: a is doubled for each bit of b and joins
// the product where that bit is set. With b = 3 the result is a ^ XTime(a).
constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if ((b & 1) != 0) product ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return product;
}

// b0 goes to the top byte, matching LoadBe32, so row 0 of a state column sits in bits 24 to 31.
constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | uint32_t{b3};
}

// The inner rounds use te and td, which merge substitution with column mixing; the last round and
// the key schedule need the plain S-boxes.
struct Tables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  // te[0][x] is the column (2s, s, s, 3s) of s = S(x); te[j] is te[0] rotated right by 8j bits.
  uint32_t te[4][256];
  // td[0][x] is the column (14s, 9s, 13s, 11s) of s = S^-1(x); td[j] rotated like te.
  uint32_t td[4][256];
};

constexpr Tables MakeTables() {
  Tables t{};
  // Powers of the generator 3 give the multiplicative inverses.
  uint8_t power[256]{};
  uint8_t log[256]{};
  uint8_t x = 1;
  // x ^ XTime(x) is 3x, so x runs through 1, 3, 5, 15 and so on. The 255 steps visit each nonzero
  // byte once; log[0] has no meaning and is not read below.
  for (int i = 0; i < 255; ++i) {
    power[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = static_cast<uint8_t>(x ^ XTime(x));
  }
  for (int i = 0; i < 256; ++i) {
    // 3 to the power 255 is 1, so the inverse of 3^n is 3^(255-n). The remainder matters for i =
    // 1: its log is 0, and index 255 of power was not filled. Zero has no inverse and stays 0.
    const uint8_t inverse = i == 0 ? 0 : power[(255 - log[i]) % 255];
    uint8_t s = inverse;
    uint8_t rotated = inverse;
    // Xors the inverse with itself rotated left by 1, 2, 3 and 4 bits. For i = 1 that is 01 ^ 02 ^
    // 04 ^ 08 ^ 10 = 0x1F, and the constant 0x63 makes it 0x7C.
    for (int k = 0; k < 4; ++k) {
      rotated = static_cast<uint8_t>((rotated << 1) | (rotated >> 7));
      s ^= rotated;
    }
    s ^= 0x63;
    t.sbox[i] = s;
    t.inverseSbox[s] = static_cast<uint8_t>(i);
  }
  // This needs a second pass because inverseSbox is filled in the order of the S-box outputs and
  // is complete only when the first loop ends.
  for (int i = 0; i < 256; ++i) {
    const uint8_t s = t.sbox[i];
    const uint8_t v = t.inverseSbox[i];
    const uint32_t e = Word(Multiply(s, 2), s, s, Multiply(s, 3));
    const uint32_t d = Word(Multiply(v, 14), Multiply(v, 9), Multiply(v, 13), Multiply(v, 11));
    // One byte of rotation per row lets a round xor four lookups without shifting them. For i = 0,
    // s is 0x63, so te[0][0] is 0xC66363A5 and te[1][0] is 0xA5C66363.
    for (int j = 0; j < 4; ++j) {
      t.te[j][i] = std::rotr(e, 8 * j);
      t.td[j][i] = std::rotr(d, 8 * j);
    }
  }
  return t;
}

// Being constexpr, the tables need no start-up code and do not depend on the order of static
// initialisation.
constexpr Tables kTables = MakeTables();
static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xED);
static_assert(kTables.inverseSbox[0x63] == 0x00);

// Substitutes each byte in place; the key expansion does any rotation itself.
inline uint32_t SubWord(uint32_t w) {
  const auto& s = kTables.sbox;
  return Word(s[w >> 24], s[(w >> 16) & 0xFF], s[(w >> 8) & 0xFF], s[w & 0xFF]);
}

// Mixes a round-key column for decryption. td substitutes through the inverse S-box first, so
// passing it S(x) cancels that step and leaves the multiplication alone.
inline uint32_t InvMixColumn(uint32_t w) {
  // td[0][S(x)] is the column (14x, 9x, 13x, 11x).
  const auto& s = kTables.sbox;
  const auto& td = kTables.td;
  return td[0][s[w >> 24]] ^ td[1][s[(w >> 16) & 0xFF]] ^ td[2][s[(w >> 8) & 0xFF]] ^
         td[3][s[w & 0xFF]];
}

// ---- Portable single-block transforms ------------------------------------------------------
//
// These use lookup tables (te/td and the S-boxes above) indexed by key- and data-dependent
// bytes, so they are NOT constant-time: which cache lines they touch depends on the secret, and
// a process sharing the CPU's caches can learn about the key from the timing. They run only
// when CpuHasAesNi() is false at InitKey: a processor without AES-NI, or the portable code
// forced (the tests, or PELORIN_CRYPTO_PORTABLE=1); otherwise the AES-NI kernels
// (rijndael_aesni.cpp) do all the work. The CFB8 lanes (cfb8_lanes.cpp) fall back to these too.

void EncryptPortable(const uint32_t (*rk)[4], uint32_t rounds, const uint8_t* in, uint8_t* out) {
  const auto& te = kTables.te;
  const auto& sb = kTables.sbox;
  // All four columns are loaded before anything is stored, so in and out may be the same buffer.
  uint32_t s0 = LoadBe32(in) ^ rk[0][0];
  uint32_t s1 = LoadBe32(in + 4) ^ rk[0][1];
  uint32_t s2 = LoadBe32(in + 8) ^ rk[0][2];
  uint32_t s3 = LoadBe32(in + 12) ^ rk[0][3];
  // Each new column takes row 0 from its own column and rows 1, 2 and 3 from the next three, which
  // performs the row shift. The temporaries are needed because each old column feeds all four new
  // ones.
  for (uint32_t r = 1; r < rounds; ++r) {
    const uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^
                        te[3][s3 & 0xFF] ^ rk[r][0];
    const uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^
                        te[3][s0 & 0xFF] ^ rk[r][1];
    const uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^
                        te[3][s1 & 0xFF] ^ rk[r][2];
    const uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^
                        te[3][s2 & 0xFF] ^ rk[r][3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The last round has no column mixing, so it takes bytes from the S-box instead of te. With 10
  // rounds, the loop above did rounds 1 to 9.
  const uint32_t* last = rk[rounds];
  StoreBe32(out, Word(sb[s0 >> 24], sb[(s1 >> 16) & 0xFF], sb[(s2 >> 8) & 0xFF], sb[s3 & 0xFF]) ^
                     last[0]);
  StoreBe32(
      out + 4,
      Word(sb[s1 >> 24], sb[(s2 >> 16) & 0xFF], sb[(s3 >> 8) & 0xFF], sb[s0 & 0xFF]) ^ last[1]);
  StoreBe32(
      out + 8,
      Word(sb[s2 >> 24], sb[(s3 >> 16) & 0xFF], sb[(s0 >> 8) & 0xFF], sb[s1 & 0xFF]) ^ last[2]);
  StoreBe32(
      out + 12,
      Word(sb[s3 >> 24], sb[(s0 >> 16) & 0xFF], sb[(s1 >> 8) & 0xFF], sb[s2 & 0xFF]) ^ last[3]);
}

// The equivalent inverse cipher: round keys from the last to the first.
void DecryptPortable(const uint32_t (*dk)[4], uint32_t rounds, const uint8_t* in, uint8_t* out) {
  const auto& td = kTables.td;
  const auto& ib = kTables.inverseSbox;
  uint32_t s0 = LoadBe32(in) ^ dk[rounds][0];
  uint32_t s1 = LoadBe32(in + 4) ^ dk[rounds][1];
  uint32_t s2 = LoadBe32(in + 8) ^ dk[rounds][2];
  uint32_t s3 = LoadBe32(in + 12) ^ dk[rounds][3];
  // Rows shift the opposite way from encryption: t0 takes row 1 from s3, not s1. Xoring the key
  // after the td lookups is correct only because InitKey ran the inner round keys through
  // InvMixColumn; encKey_ would give wrong output here.
  for (uint32_t r = rounds - 1; r > 0; --r) {
    const uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xFF] ^ td[2][(s2 >> 8) & 0xFF] ^
                        td[3][s1 & 0xFF] ^ dk[r][0];
    const uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xFF] ^ td[2][(s3 >> 8) & 0xFF] ^
                        td[3][s2 & 0xFF] ^ dk[r][1];
    const uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xFF] ^ td[2][(s0 >> 8) & 0xFF] ^
                        td[3][s3 & 0xFF] ^ dk[r][2];
    const uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xFF] ^ td[2][(s1 >> 8) & 0xFF] ^
                        td[3][s0 & 0xFF] ^ dk[r][3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // Round key 0 is used unmixed, since this closing round has no column mixing either.
  const uint32_t* first = dk[0];
  StoreBe32(out, Word(ib[s0 >> 24], ib[(s3 >> 16) & 0xFF], ib[(s2 >> 8) & 0xFF], ib[s1 & 0xFF]) ^
                     first[0]);
  StoreBe32(
      out + 4,
      Word(ib[s1 >> 24], ib[(s0 >> 16) & 0xFF], ib[(s3 >> 8) & 0xFF], ib[s2 & 0xFF]) ^ first[1]);
  StoreBe32(
      out + 8,
      Word(ib[s2 >> 24], ib[(s1 >> 16) & 0xFF], ib[(s0 >> 8) & 0xFF], ib[s3 & 0xFF]) ^ first[2]);
  StoreBe32(
      out + 12,
      Word(ib[s3 >> 24], ib[(s2 >> 16) & 0xFF], ib[(s1 >> 8) & 0xFF], ib[s0 & 0xFF]) ^ first[3]);
}

// One entry for each standard key length, so the 10-, 12- and 14-round schedules are all
// represented.
constexpr KnownBlock<16> kSelfTestVectors[] = {
    {128,
     {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11,
      0x12},
     {0x50, 0x68, 0x12, 0xA4, 0x5F, 0x08, 0xC8, 0x89, 0xB9, 0x7F, 0x59, 0x80, 0x03, 0x8B, 0x83,
      0x59},
     {0xD8, 0xF5, 0x32, 0x53, 0x82, 0x89, 0xEF, 0x7D, 0x06, 0xB5, 0x06, 0xA4, 0xFD, 0x5B, 0xE9,
      0xC9}},
    {192,
     {0xA0, 0xA1, 0xA2, 0xA3, 0xA5, 0xA6, 0xA7, 0xA8, 0xAA, 0xAB, 0xAC, 0xAD,
      0xAF, 0xB0, 0xB1, 0xB2, 0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC},
     {0x4F, 0x1C, 0x76, 0x9D, 0x1E, 0x5B, 0x05, 0x52, 0xC7, 0xEC, 0xA8, 0x4D, 0xEA, 0x26, 0xA5,
      0x49},
     {0xF3, 0x84, 0x72, 0x10, 0xD5, 0x39, 0x1E, 0x23, 0x60, 0x60, 0x8E, 0x5A, 0xCB, 0x56, 0x05,
      0x81}},
    {256,
     {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C,
      0x0D, 0x0F, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x17, 0x19, 0x1A,
      0x1B, 0x1C, 0x1E, 0x1F, 0x20, 0x21, 0x23, 0x24, 0x25, 0x26},
     {0x5E, 0x25, 0xCA, 0x78, 0xF0, 0xDE, 0x55, 0x80, 0x25, 0x24, 0xD3, 0x8D, 0xA3, 0xFE, 0x44,
      0x56},
     {0xE8, 0xB7, 0x2B, 0x4E, 0x8B, 0xE2, 0x43, 0x43, 0x8C, 0x9F, 0xFF, 0x1F, 0x0E, 0x20, 0x58,
      0x72}},
};

constexpr TCipherClass kClass{
    9, "Rijndael", 256, 0, 128, &CreateCipher<TDCP_rijndael>, &TDCP_rijndael::SelfTest};

}  // namespace

// The schedule arrays have no initialisers in the class, so they would otherwise hold
// indeterminate values until the first InitKey.
TDCP_rijndael::TDCP_rijndael() {
  SecureZeroObject(encKey_);
  SecureZeroObject(decKey_);
  SecureZeroObject(encBytes_);
  SecureZeroObject(decBytes_);
}

// Inside a destructor the virtual call resolves to this class's Burn, so the schedules are zeroed
// while they still exist.
TDCP_rijndael::~TDCP_rijndael() { Burn(); }

const TCipherClass& TDCP_rijndael::StaticClass() { return kClass; }

const TCipherClass& TDCP_rijndael::Class() const { return kClass; }

bool TDCP_rijndael::SelfTest() {
  // A local cipher leaves other objects' keys alone, and its destructor burns the test key.
  TDCP_rijndael cipher;
  return CheckKnownBlocks<16>(cipher, kSelfTestVectors);
}

void TDCP_rijndael::Burn() {
  // With the flags cleared too, UsesAesNi and UsesVaes report false until the next InitKey.
  rounds_ = 0;
  aesNi_ = false;
  vaes_ = false;
  SecureZeroObject(encKey_);
  SecureZeroObject(decKey_);
  SecureZeroObject(encBytes_);
  SecureZeroObject(decBytes_);
  TDCP_blockcipher128::Burn();
}

void TDCP_rijndael::InitKey(const void* key, uint32_t sizeBits) {
  // Bits beyond a whole byte are dropped, and bytes after the 32nd are ignored. A 20-byte key
  // keeps four zero bytes from the buffer and becomes a 24-byte AES-192 key. The test for n keeps
  // memcpy from being called with a null key of length zero.
  const size_t n = sizeBits / 8;
  uint8_t buffer[32] = {};
  if (n != 0) std::memcpy(buffer, key, n < sizeof(buffer) ? n : sizeof(buffer));
  size_t words;  // key words of the standard length the key is extended to
  if (n <= 16) {
    words = 4;
    rounds_ = 10;
  } else if (n <= 24) {
    words = 6;
    rounds_ = 12;
  } else {
    words = 8;
    rounds_ = 14;
  }

  // The standard key expansion into 4 * (rounds + 1) words.
  uint32_t w[4 * (kMaxRounds + 1)];
  // 44, 52 or 60 words; the array is sized for the largest case.
  const size_t total = 4 * (rounds_ + 1);
  for (size_t i = 0; i < words; ++i) w[i] = LoadBe32(buffer + 4 * i);
  uint8_t rcon = 1;
  for (size_t i = words; i < total; ++i) {
    uint32_t temp = w[i - 1];
    // The first word of each key-length group is rotated, substituted and xored with a round
    // constant that doubles each time. AES-128 uses ten of them: 01, 02, 04 up to 80, then 1B and
    // 36.
    if (i % words == 0) {
      temp = SubWord(std::rotl(temp, 8)) ^ (uint32_t{rcon} << 24);
      rcon = XTime(rcon);
    } else if (words > 6 && i % words == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - words] ^ temp;
  }
  for (uint32_t r = 0; r <= rounds_; ++r) {
    for (size_t c = 0; c < 4; ++c) {
      encKey_[r][c] = w[4 * r + c];
      // The first and last round keys are applied outside the mixed rounds, so decryption needs
      // them unchanged. Both schedules keep the same round order; DecryptPortable walks its copy
      // backwards.
      const bool inner = r != 0 && r != rounds_;
      decKey_[r][c] = inner ? InvMixColumn(w[4 * r + c]) : w[4 * r + c];
    }
  }
  // The expanded words and the padded key are both key material left on the stack.
  SecureZeroObject(w);
  SecureZeroObject(buffer);

  aesNi_ = CpuHasAesNi();
  // vaes_ implies aesNi_. The methods below depend on this, since those without a vector kernel
  // test aesNi_ alone.
  vaes_ = aesNi_ && CpuHasVaes();
  if (aesNi_) {
    for (uint32_t r = 0; r <= rounds_; ++r) {
      for (size_t c = 0; c < 4; ++c) {
        // The instructions load round keys from memory in the cipher's byte order, so the word
        // 0x00010203 must be stored as 00 01 02 03 whatever the processor's own order.
        StoreBe32(&encBytes_[r][4 * c], encKey_[r][c]);
        StoreBe32(&decBytes_[r][4 * c], decKey_[r][c]);
      }
    }
  }
}

void TDCP_rijndael::EncryptECB(const void* inData, void* outData) {
  // The protected bulk methods below make no such check themselves.
  CheckInitialized();
  const auto* in = static_cast<const uint8_t*>(inData);
  auto* out = static_cast<uint8_t*>(outData);
  // vaes_ is not consulted, because a register holding two blocks gains nothing for a single one.
  if (aesNi_) {
    aesni::EncryptEcb(encBytes_[0], rounds_, in, out, 1);
  } else {
    EncryptPortable(encKey_, rounds_, in, out);
  }
}

void TDCP_rijndael::DecryptECB(const void* inData, void* outData) {
  CheckInitialized();
  const auto* in = static_cast<const uint8_t*>(inData);
  auto* out = static_cast<uint8_t*>(outData);
  if (aesNi_) {
    aesni::DecryptEcb(decBytes_[0], rounds_, in, out, 1);
  } else {
    DecryptPortable(decKey_, rounds_, in, out);
  }
}

void TDCP_rijndael::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) {
  // The widest kernel must be tested first: aesNi_ is also true whenever vaes_ is, so the other
  // order would never reach it.
  if (vaes_) return vaes::EncryptEcb(encBytes_[0], rounds_, in, out, blocks);
  if (aesNi_) return aesni::EncryptEcb(encBytes_[0], rounds_, in, out, blocks);
  for (size_t i = 0; i < blocks; ++i) EncryptPortable(encKey_, rounds_, in + 16 * i, out + 16 * i);
}

void TDCP_rijndael::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) {
  if (vaes_) return vaes::DecryptEcb(decBytes_[0], rounds_, in, out, blocks);
  if (aesNi_) return aesni::DecryptEcb(decBytes_[0], rounds_, in, out, blocks);
  for (size_t i = 0; i < blocks; ++i) DecryptPortable(decKey_, rounds_, in + 16 * i, out + 16 * i);
}

void TDCP_rijndael::EncryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  // Each block is xored with the previous cipher block before encryption, so blocks cannot run
  // side by side and there is no vector path.
  if (aesNi_) return aesni::EncryptCbc(encBytes_[0], rounds_, in, out, blocks, cv);
  TDCP_blockcipher128::EncryptBlocksCBC(in, out, blocks, cv);
}

void TDCP_rijndael::EncryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  if (aesNi_) return aesni::EncryptCfb(encBytes_[0], rounds_, in, out, blocks, cv);
  TDCP_blockcipher128::EncryptBlocksCFB(in, out, blocks, cv);
}

void TDCP_rijndael::CryptBlocksOFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  // Serial as well, because the keystream is the chaining value encrypted again and again. Xoring
  // it with the data both encrypts and decrypts, so one method serves both directions.
  if (aesNi_) return aesni::CryptOfb(encBytes_[0], rounds_, in, out, blocks, cv);
  TDCP_blockcipher128::CryptBlocksOFB(in, out, blocks, cv);
}

void TDCP_rijndael::DecryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  // Unlike CBC encryption, all the cipher blocks are known in advance, so several can be decrypted
  // at once.
  if (vaes_) return vaes::DecryptCbc(decBytes_[0], rounds_, in, out, blocks, cv);
  if (aesNi_) return aesni::DecryptCbc(decBytes_[0], rounds_, in, out, blocks, cv);
  TDCP_blockcipher128::DecryptBlocksCBC(in, out, blocks, cv);
}

void TDCP_rijndael::DecryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  // CFB runs the block cipher forwards even when decrypting, so this passes encBytes_; the
  // decryption schedule would produce wrong output.
  if (vaes_) return vaes::DecryptCfb(encBytes_[0], rounds_, in, out, blocks, cv);
  if (aesNi_) return aesni::DecryptCfb(encBytes_[0], rounds_, in, out, blocks, cv);
  TDCP_blockcipher128::DecryptBlocksCFB(in, out, blocks, cv);
}

void TDCP_rijndael::CryptBlocksCTR(const uint8_t* in, uint8_t* out, size_t blocks,
                                   uint8_t* counter) {
  // The keystream comes from encrypting counter values, which do not depend on each other or on
  // the data. That allows the vector path, and the encryption schedule serves both directions.
  if (vaes_) return vaes::CryptCtr(encBytes_[0], rounds_, in, out, blocks, counter);
  if (aesNi_) return aesni::CryptCtr(encBytes_[0], rounds_, in, out, blocks, counter);
  TDCP_blockcipher128::CryptBlocksCTR(in, out, blocks, counter);
}

}  // namespace pelorin
