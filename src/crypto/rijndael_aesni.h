#pragma once

#include <cstddef>
#include <cstdint>

// AES on the processor's AES instructions. Callers check CpuHasAesNi() first.
//
// Round keys are (rounds + 1) rows of 16 bytes in the standard's byte order: encKeys the key
// expansion, decKeys the keys of the equivalent inverse cipher (InvMixColumns applied to rows
// 1 .. rounds-1, same positions). rounds is 10, 12 or 14. In and out are identical or disjoint;
// the chained functions read and update the 16-byte chaining value cv (the big-endian counter
// for CTR). All of them work on whole blocks; independent blocks run eight at a time.
namespace pelorin::aesni {

void EncryptEcb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks);
void DecryptEcb(const uint8_t* decKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks);
void EncryptCbc(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv);
void DecryptCbc(const uint8_t* decKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv);
void EncryptCfb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv);
void DecryptCfb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
                size_t blocks, uint8_t* cv);
void CryptOfb(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
              size_t blocks, uint8_t* cv);
void CryptCtr(const uint8_t* encKeys, uint32_t rounds, const uint8_t* in, uint8_t* out,
              size_t blocks, uint8_t* counter);

}  // namespace pelorin::aesni
