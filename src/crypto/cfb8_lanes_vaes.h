#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/cfb8_lanes.h"

// The decryption kernels and the batch encryption of Cfb8Lanes on the vector AES instructions, two
// blocks per 256-bit register. Callers check CpuHasVaes() first. keys, iv and the buffers are as
// for the kernels of cfb8_lanes_aesni.h.
namespace pelorin::cfb8_vaes {

void Decrypt(const uint8_t* keys, const uint8_t* iv, uint8_t* data, size_t size);
void EncryptMany(const uint8_t* keys, const uint8_t* iv, std::span<const Cfb8Piece> pieces);
void DecryptMany(const uint8_t* keys, const uint8_t* iv, std::span<const Cfb8Piece> pieces);

}  // namespace pelorin::cfb8_vaes
