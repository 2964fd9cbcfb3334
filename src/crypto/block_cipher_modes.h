#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/dcp_cipher.h"

namespace pelorin {

// The initialisation vector, the chaining value and the five chaining modes of a block cipher
// with blocks of B bytes. A concrete cipher adds its key schedule (InitKey) and its single-block
// transforms (EncryptECB, DecryptECB); everything else lives here.
//
// No mode pads: every operation writes exactly as many bytes as it reads. Data are n full blocks
// followed by a tail of fewer than B bytes. The tail of CBC, block CFB and OFB is the input
// xor the first bytes of E(CV), and CV becomes that E(CV); the tail of CTR uses E(counter) and
// then increments the counter. In and out may be the same buffer (or disjoint ones).
//
// Bulk work on full blocks goes through the protected hooks below. Their defaults are built on
// EncryptECB/DecryptECB, so a cipher only has to supply single blocks; a cipher with a faster
// multi-block implementation overrides the hooks it can speed up.
template <size_t B>
class TBlockCipherModes : public TDCP_blockcipher {
 public:
  static constexpr size_t kBlockBytes = B;

  // Framework key check, key schedule, then the IV: the B bytes at initVector, or E(zero block)
  // when initVector is null. Ends with Reset.
  void Init(const void* key, uint32_t sizeBits, const void* initVector) override;
  // IV and CV become all 0xFF bytes and the cipher is no longer initialised. Ciphers wipe their
  // key tables before calling this.
  void Burn() override;
  // CV := IV.
  void Reset() override;
  // IV := the B bytes at value, then Reset.
  void SetIV(const void* value) override;
  // Writes the current chaining value (not the stored IV).
  void GetIV(void* value) override;

  void EncryptCBC(const void* inData, void* outData, size_t size) override;
  void DecryptCBC(const void* inData, void* outData, size_t size) override;
  void EncryptCFB8bit(const void* inData, void* outData, size_t size) override;
  void DecryptCFB8bit(const void* inData, void* outData, size_t size) override;
  void EncryptCFBblock(const void* inData, void* outData, size_t size) override;
  void DecryptCFBblock(const void* inData, void* outData, size_t size) override;
  void EncryptOFB(const void* inData, void* outData, size_t size) override;
  void DecryptOFB(const void* inData, void* outData, size_t size) override;
  void EncryptCTR(const void* inData, void* outData, size_t size) override;
  void DecryptCTR(const void* inData, void* outData, size_t size) override;

 protected:
  // A new cipher is burnt: IV and CV all 0xFF, not initialised.
  TBlockCipherModes();
  ~TBlockCipherModes() override;

  // Raises "Cipher not initialized" unless the cipher is keyed.
  void CheckInitialized() const;

  // Multi-block hooks. Each gets blocks >= 1 full blocks; in and out are identical or disjoint.
  // The chained ones read and update the B-byte chaining value cv (the counter for CTR).

  // n independent blocks (ECB over a run of blocks).
  virtual void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks);
  virtual void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks);
  // Serial chains: each block needs the previous result.
  virtual void EncryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv);
  virtual void EncryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv);
  virtual void CryptBlocksOFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv);
  // Modes whose block transforms are independent of each other. The defaults run them in
  // chunks through EncryptBlocks/DecryptBlocks.
  virtual void DecryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv);
  virtual void DecryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv);
  virtual void CryptBlocksCTR(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* counter);

  // Adds 1 to the big-endian B-byte counter, dropping a carry out of the first byte.
  static void IncCounter(uint8_t* counter) noexcept;

 private:
  using ChainedBlocks = void (TBlockCipherModes::*)(const uint8_t* in, uint8_t* out, size_t blocks,
                                                    uint8_t* cv);

  // CBC, block CFB and OFB: the full blocks through the hook, then the tail: CV := E(CV),
  // out := in xor CV.
  void ChainedMode(ChainedBlocks hook, const void* inData, void* outData, size_t size);

  alignas(16) uint8_t iv_[B];
  alignas(16) uint8_t cv_[B];
};

extern template class TBlockCipherModes<8>;
extern template class TBlockCipherModes<16>;

// Parent of the 64-bit block ciphers (Blowfish).
using TDCP_blockcipher64 = TBlockCipherModes<8>;
// Parent of the 128-bit block ciphers (Rijndael).
using TDCP_blockcipher128 = TBlockCipherModes<16>;

}  // namespace pelorin
