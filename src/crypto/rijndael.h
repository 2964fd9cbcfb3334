#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/block_cipher_modes.h"

namespace pelorin {

// Rijndael with 128-bit blocks (AES). A key of n bytes is zero-extended to the next standard
// length: up to 16 bytes AES-128, 17 to 24 bytes AES-192, above 24 bytes AES-256. The block
// bytes are the standard's input and output bytes in order.
//
// On processors with AES instructions the key schedule and every bulk mode use them (eight
// registers of blocks in flight where the mode allows, two blocks per register where the
// processor has the vector AES instructions); otherwise a table-driven implementation runs. The
// path is chosen when the cipher is keyed.
class TDCP_rijndael : public TDCP_blockcipher128 {
 public:
  TDCP_rijndael();
  ~TDCP_rijndael() override;

  // Id 9, "Rijndael", at most 256 key bits, 128-bit blocks.
  static const TCipherClass& StaticClass();
  // Known-answer test over one vector for each key length.
  [[nodiscard]] static bool SelfTest();
  const TCipherClass& Class() const override;

  // Sets the round count to 0 and zeroes both key schedules, then burns the block base.
  void Burn() override;
  void EncryptECB(const void* inData, void* outData) override;
  void DecryptECB(const void* inData, void* outData) override;

  // Whether the keyed cipher runs on the processor's AES instructions, and whether its modes
  // with independent blocks run them on 256-bit registers, two blocks at a time.
  bool UsesAesNi() const { return aesNi_; }
  bool UsesVaes() const { return vaes_; }

 protected:
  void InitKey(const void* key, uint32_t sizeBits) override;

  void EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
  void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override;
  void EncryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) override;
  void EncryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) override;
  void CryptBlocksOFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) override;
  void DecryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) override;
  void DecryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* cv) override;
  void CryptBlocksCTR(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* counter) override;

 private:
  static constexpr size_t kMaxRounds = 14;

  uint32_t rounds_ = 0;
  // Round keys as big-endian words: the standard key expansion, and its copy for the
  // equivalent inverse cipher (InvMixColumns applied to round keys 1 .. rounds-1).
  uint32_t encKey_[kMaxRounds + 1][4];
  uint32_t decKey_[kMaxRounds + 1][4];
  // The same round keys as bytes, for the AES instructions; filled only on that path.
  alignas(16) uint8_t encBytes_[kMaxRounds + 1][16];
  alignas(16) uint8_t decBytes_[kMaxRounds + 1][16];
  bool aesNi_ = false;
  bool vaes_ = false;
};

}  // namespace pelorin
