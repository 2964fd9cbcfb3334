/*
 * Supplies the Blowfish key schedule and block transforms to the shared mode code. InitKey turns
 * the constant tables into the keyed tables t_, which all later encryption and decryption reads.
 * Independent blocks go four at a time through the lane functions, while the chained hooks run one
 * lane and keep the chaining value in two words between blocks. Burn overwrites t_, after which
 * the cipher must be keyed again.
 */
#include "crypto/blowfish.h"

#include <cstring>

#include "crypto/block_cipher_internal.h"
#include "crypto/blowfish_tables.h"
#include "crypto/byte_order.h"
#include "crypto/secure_wipe.h"

namespace pelorin {
namespace {

using namespace block_cipher_internal;
using byte_order::LoadBe32;
using byte_order::StoreBe32;

struct Halves {
  uint32_t left;
  uint32_t right;
};

inline Halves LoadBlock(const uint8_t* p) { return {LoadBe32(p), LoadBe32(p + 4)}; }

inline void StoreBlock(uint8_t* p, Halves h) {
  StoreBe32(p, h.left);
  StoreBe32(p + 4, h.right);
}

// The round function of the algorithm.
inline uint32_t F(const uint32_t (*s)[256], uint32_t x) {
  // The top byte of x selects from s[0] and the lowest from s[3]. The additions wrap modulo 2^32,
  // as the algorithm requires.
  return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
}

// Encrypts N blocks side by side; the rounds of different blocks are independent, so their
// table lookups overlap.
template <size_t N>
inline void EncryptLanes(const uint32_t* p, const uint32_t (*s)[256], Halves* h) {
  uint32_t l[N], r[N];
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) {
    l[k] = h[k].left ^ p[0];
    r[k] = h[k].right;
  }
#pragma GCC unroll 8
  // Each pass does two of the sixteen rounds, using p[1] to p[16]. The halves change roles between
  // the two inner loops instead of being swapped.
  for (size_t i = 1; i < 17; i += 2) {
#pragma GCC unroll 8
    // The xor with p[i] prepares r as the input of F in the next loop, so r must be finished in
    // all lanes first.
    for (size_t k = 0; k < N; ++k) r[k] = (r[k] ^ p[i]) ^ F(s, l[k]);
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) l[k] = (l[k] ^ p[i + 1]) ^ F(s, r[k]);
  }
#pragma GCC unroll 8
  // The halves are stored crossed over, because the last round has no swap.
  for (size_t k = 0; k < N; ++k) h[k] = {r[k] ^ p[17], l[k]};
}

template <size_t N>
inline void DecryptLanes(const uint32_t* p, const uint32_t (*s)[256], Halves* h) {
  uint32_t l[N], r[N];
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) {
    l[k] = h[k].left ^ p[17];
    r[k] = h[k].right;
  }
#pragma GCC unroll 8
  // Decryption is the same network with p read backwards: p[17] first, then p[16] down to p[1],
  // and p[0] at the end.
  for (size_t i = 16; i > 0; i -= 2) {
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) r[k] = (r[k] ^ p[i]) ^ F(s, l[k]);
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) l[k] = (l[k] ^ p[i - 1]) ^ F(s, r[k]);
  }
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) h[k] = {r[k] ^ p[0], l[k]};
}

// How many independent blocks run side by side.
constexpr size_t kLanes = 4;

template <bool kEncrypt>
void CryptIndependent(const uint32_t* p, const uint32_t (*s)[256], const uint8_t* in, uint8_t* out,
                      size_t blocks) {
  Halves h[kLanes];
  // Ten blocks take two passes of four lanes and then two single blocks. A group is fully loaded
  // before any of it is stored, so in and out may be the same buffer.
  for (; blocks >= kLanes; blocks -= kLanes, in += 8 * kLanes, out += 8 * kLanes) {
    for (size_t k = 0; k < kLanes; ++k) h[k] = LoadBlock(in + 8 * k);
    if constexpr (kEncrypt) {
      EncryptLanes<kLanes>(p, s, h);
    } else {
      DecryptLanes<kLanes>(p, s, h);
    }
    for (size_t k = 0; k < kLanes; ++k) StoreBlock(out + 8 * k, h[k]);
  }
  for (; blocks != 0; --blocks, in += 8, out += 8) {
    h[0] = LoadBlock(in);
    if constexpr (kEncrypt) {
      EncryptLanes<1>(p, s, h);
    } else {
      DecryptLanes<1>(p, s, h);
    }
    StoreBlock(out, h[0]);
  }
  // The lanes still hold the last blocks processed, which may be plain text.
  SecureZeroObject(h);
}

constexpr KnownBlock<8> kSelfTestVectors[] = {
    {64,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78}},
    {64,
     {0x7C, 0xA1, 0x10, 0x45, 0x4A, 0x1A, 0x6E, 0x57},
     {0x01, 0xA1, 0xD6, 0xD0, 0x39, 0x77, 0x67, 0x42},
     {0x59, 0xC6, 0x82, 0x45, 0xEB, 0x05, 0x28, 0x2B}},
};

constexpr TCipherClass kClass{
    5, "Blowfish", 448, 8, 64, &CreateCipher<TDCP_blowfish>, &TDCP_blowfish::SelfTest};

}  // namespace

TDCP_blowfish::TDCP_blowfish() { SecureFill(&t_, sizeof(t_), 0xFF); }

// Burn runs here while t_ still exists; the base destructor then clears only the IV and CV.
TDCP_blowfish::~TDCP_blowfish() { Burn(); }

const TCipherClass& TDCP_blowfish::StaticClass() { return kClass; }

const TCipherClass& TDCP_blowfish::Class() const { return kClass; }

bool TDCP_blowfish::SelfTest() {
  TDCP_blowfish cipher;
  return CheckKnownBlocks<8>(cipher, kSelfTestVectors);
}

void TDCP_blowfish::Burn() {
  // The key tables go first, then the parent clears the chaining state and the initialised mark.
  SecureFill(&t_, sizeof(t_), 0xFF);
  TDCP_blockcipher64::Burn();
}

void TDCP_blowfish::InitKey(const void* key, uint32_t sizeBits) {
  const size_t n = sizeBits / 8;
  // Sizes below 8 bits round down to no key bytes, and the modulo by n below would then divide by
  // zero.
  if (n == 0) {
    throw EDCP_cipher("Invalid key size");
  }
  const auto* k = static_cast<const uint8_t*>(key);
  // Key setup changes both tables in place, so each new key has to start again from the constants.
  std::memcpy(t_.p, kBlowfishInitialP, sizeof(t_.p));
  std::memcpy(t_.s, kBlowfishInitialS, sizeof(t_.s));
  size_t j = 0;
  for (uint32_t& entry : t_.p) {
    uint32_t data = 0;
    for (int b = 0; b < 4; ++b) {
      // The key bytes repeat cyclically until all 18 words are covered: the key 01 02 03 gives
      // 0x01020301, then 0x02030102.
      data = (data << 8) | k[j];
      j = (j + 1) % n;
    }
    entry ^= data;
  }
  Halves h{0, 0};
  for (size_t i = 0; i < 18; i += 2) {
    // Each result is both the next two table words and the next input, and each encryption already
    // uses the words replaced before it. The order is therefore fixed, and the work cannot be
    // spread over lanes.
    EncryptLanes<1>(t_.p, t_.s, &h);
    t_.p[i] = h.left;
    t_.p[i + 1] = h.right;
  }
  // The same h carries on from the p loop. The boxes take 4 * 128 encryptions after the 9 for p,
  // 521 per key, which makes keying far dearer than a block.
  for (auto& box : t_.s) {
    for (size_t i = 0; i < 256; i += 2) {
      EncryptLanes<1>(t_.p, t_.s, &h);
      box[i] = h.left;
      box[i + 1] = h.right;
    }
  }
  SecureZeroObject(h);
}

void TDCP_blowfish::EncryptECB(const void* inData, void* outData) {
  CheckInitialized();
  // The whole block is read before anything is written, so inData and outData may be the same, as
  // Init and the self-test need.
  Halves h = LoadBlock(static_cast<const uint8_t*>(inData));
  EncryptLanes<1>(t_.p, t_.s, &h);
  StoreBlock(static_cast<uint8_t*>(outData), h);
}

void TDCP_blowfish::DecryptECB(const void* inData, void* outData) {
  CheckInitialized();
  Halves h = LoadBlock(static_cast<const uint8_t*>(inData));
  DecryptLanes<1>(t_.p, t_.s, &h);
  StoreBlock(static_cast<uint8_t*>(outData), h);
}

void TDCP_blowfish::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) {
  // The hooks do not check for a key themselves; the mode functions do so before calling them.
  CryptIndependent<true>(t_.p, t_.s, in, out, blocks);
}

void TDCP_blowfish::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) {
  CryptIndependent<false>(t_.p, t_.s, in, out, blocks);
}

void TDCP_blowfish::EncryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  // The chain stays in h as two words, which saves a conversion to and from bytes per block. cv is
  // written back once, after the last block.
  Halves h = LoadBlock(cv);
  for (; blocks != 0; --blocks, in += 8, out += 8) {
    const Halves p = LoadBlock(in);
    h.left ^= p.left;
    h.right ^= p.right;
    EncryptLanes<1>(t_.p, t_.s, &h);
    StoreBlock(out, h);
  }
  StoreBlock(cv, h);
}

void TDCP_blowfish::EncryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  Halves h = LoadBlock(cv);
  for (; blocks != 0; --blocks, in += 8, out += 8) {
    EncryptLanes<1>(t_.p, t_.s, &h);
    // The cipher block becomes the next chaining value, so the input is xored into h itself.
    const Halves p = LoadBlock(in);
    h.left ^= p.left;
    h.right ^= p.right;
    StoreBlock(out, h);
  }
  StoreBlock(cv, h);
}

void TDCP_blowfish::CryptBlocksOFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) {
  Halves h = LoadBlock(cv);
  for (; blocks != 0; --blocks, in += 8, out += 8) {
    EncryptLanes<1>(t_.p, t_.s, &h);
    const Halves p = LoadBlock(in);
    // Here h stays pure key stream and only the output takes the xor, so the chain never depends
    // on the data.
    StoreBlock(out, {p.left ^ h.left, p.right ^ h.right});
  }
  StoreBlock(cv, h);
  // What is left in h is key stream, so it is wiped.
  SecureZeroObject(h);
}

}  // namespace pelorin
