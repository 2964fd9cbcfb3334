#pragma once

#include <cstddef>
#include <cstdint>

// AES on the processor's vector AES instructions, two blocks per 256-bit register, for the
// modes whose blocks are independent: ECB, CBC and CFB decryption, and CTR. Callers check
// CpuHasVaes() first. Keys, rounds, in and out, the chaining value and the counter are as for
// the functions of rijndael_aesni.h, which run a last odd block.
namespace pelorin::vaes {

void EncryptEcb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks);
void DecryptEcb(const uint8_t* decKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks);
void DecryptCbc(const uint8_t* decKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv);
void DecryptCfb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv);
void CryptCtr(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
              size_t blocks, uint8_t* counter);

}  // namespace pelorin::vaes
