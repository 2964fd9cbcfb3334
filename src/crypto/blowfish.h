#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/block_cipher_modes.h"

namespace pelorin {

// Blowfish: 64-bit blocks, 16 rounds, keys of 8 to 448 bits. A block is read as two big-endian
// 32-bit halves (bytes 0-3 the left half), the byte order of the published test vectors.
class TDCP_blowfish : public TDCP_blockcipher64 {
 public:
  TDCP_blowfish();
  ~TDCP_blowfish() override;

  // Id 5, "Blowfish", at most 448 key bits, at least 8, 64-bit blocks.
  static const TCipherClass& StaticClass();
  // Known-answer test over the standard's vectors.
  [[nodiscard]] static bool SelfTest();
  const TCipherClass& Class() const override;

  // Fills the S-boxes and the P-array with 0xFF bytes, then burns the block base.
  void Burn() override;
  void EncryptECB(const void* inData, void* outData) override;
  void DecryptECB(const void* inData, void* outData) override;

 protected:
  void InitKey(const void* key, uint32_t sizeBits) override;

  // Independent blocks run several at a time to hide the latency of the S-box lookups.
  void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
  void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
  void EncryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) override;
  void EncryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) override;
  void CryptBlocksOFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) override;

 private:
  struct Tables {
    uint32_t p[18];
    uint32_t s[4][256];
  };
  Tables t_;
};

}  // namespace pelorin
