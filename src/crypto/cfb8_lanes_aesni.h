#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/cfb8_lanes.h"

// The AES-instruction kernels of Cfb8Lanes: AES-128 in 8-bit CFB, every buffer from the IV.
// Callers check CpuHasAesNi() first. keys are the 11 round keys of AES-128 (176 bytes) in the
// standard's byte order, iv 16 bytes; buffers are transformed in place.
namespace pelorin::cfb8_aesni {

void ExpandKey128(const uint8_t* key, uint8_t* keys);
void Encrypt(const uint8_t* keys, const uint8_t* iv, uint8_t* data, size_t size);
void Decrypt(const uint8_t* keys, const uint8_t* iv, uint8_t* data, size_t size);
void EncryptMany(const uint8_t* keys, const uint8_t* iv, std::span<const Cfb8Piece> pieces);
void DecryptMany(const uint8_t* keys, const uint8_t* iv, std::span<const Cfb8Piece> pieces);

}  // namespace pelorin::cfb8_aesni
