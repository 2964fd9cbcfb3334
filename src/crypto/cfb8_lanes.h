#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/rijndael.h"

namespace pelorin {

// One buffer of a batch, transformed in place.
struct Cfb8Piece {
  void* data;
  size_t size;
};

// AES-128 in 8-bit CFB where every buffer starts again from the same IV: the output has the
// input's length, each buffer decrypts on its own, and equal inputs give equal outputs under
// one key. Made for short values kept encrypted in memory.
//
// 8-bit CFB costs one block operation per byte. Decryption of a buffer is parallel (each
// keystream byte comes from cipher text that is already known), so eight blocks run in flight.
// Encryption of a buffer is one serial chain; the batch form runs up to eight independent
// buffers side by side, one per lane, so the blocks of different buffers fill the pipeline
// (sixteen, two to a 256-bit register, on the vector AES instructions). The key schedule is
// expanded once. The AES instructions are used when the processor has them (chosen at
// construction, see cpu_features.h), the portable AES otherwise; decryption and the batch
// encryption run on the vector AES instructions where those are there too.
//
// Buffers are transformed in place; those of one batch must not overlap. The object does not
// change after construction, so const calls may run on several threads.
class Cfb8Lanes {
 public:
  static constexpr size_t kKeyBytes = 16;
  static constexpr size_t kBlockBytes = 16;

  // key: kKeyBytes bytes. iv: kBlockBytes bytes, or null for E(zero block), the default IV of
  // the framework's block ciphers.
  Cfb8Lanes(const uint8_t* key, const uint8_t* iv);
  // Wipes the round keys and the IV.
  ~Cfb8Lanes();
  Cfb8Lanes(const Cfb8Lanes&) = delete;
  Cfb8Lanes& operator=(const Cfb8Lanes&) = delete;

  void Encrypt(void* data, size_t size) const;
  void Decrypt(void* data, size_t size) const;
  // The same as Encrypt / Decrypt of each piece; empty pieces are skipped.
  void EncryptMany(std::span<const Cfb8Piece> pieces) const;
  void DecryptMany(std::span<const Cfb8Piece> pieces) const;

  bool UsesAesNi() const { return aesNi_; }
  // Decryption and the batch encryption run on the vector AES instructions, two blocks per
  // 256-bit register.
  bool UsesVaes() const { return vaes_; }

 private:
  // One buffer on the portable AES, a block per byte through the shift register.
  void CryptPortable(uint8_t* data, size_t size, bool encrypt) const;

  // The AES-128 key expansion in the standard's byte order (AES-instruction path only).
  alignas(16) uint8_t roundKeys_[11][16];
  alignas(16) uint8_t iv_[kBlockBytes];
  // Keyed only on the portable path; its single-block transform is called without dispatch.
  mutable TDCP_rijndael portable_;
  bool aesNi_ = false;
  bool vaes_ = false;
};

}  // namespace pelorin
