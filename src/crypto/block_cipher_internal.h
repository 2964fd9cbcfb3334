#pragma once

// Helpers shared by the block cipher implementations: the class record's factory and the
// known-answer check of the self-tests. Not part of the public interface.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "crypto/dcp_cipher.h"

namespace pelorin::block_cipher_internal {

// The factory of a cipher class record.
template <typename Cipher>
std::unique_ptr<TDCP_cipher> CreateCipher() {
  return std::make_unique<Cipher>();
}

// One key and a plain block of B bytes with its published cipher block.
template <size_t B>
struct KnownBlock {
  uint32_t keyBits;
  uint8_t key[32];
  uint8_t plain[B];
  uint8_t cipher[B];
};

// For each vector: keys the cipher (default IV), checks that EncryptECB gives the cipher block
// and DecryptECB the plain block again, then burns the cipher.
template <size_t B>
bool CheckKnownBlocks(TDCP_blockcipher& cipher, std::span<const KnownBlock<B>> vectors) {
  bool ok = true;
  for (const KnownBlock<B>& v : vectors) {
    uint8_t block[B];
    cipher.Init(v.key, v.keyBits, nullptr);
    cipher.EncryptECB(v.plain, block);
    ok = ok && std::memcmp(block, v.cipher, B) == 0;
    cipher.DecryptECB(block, block);
    ok = ok && std::memcmp(block, v.plain, B) == 0;
    cipher.Burn();
  }
  return ok;
}

}  // namespace pelorin::block_cipher_internal
