#include "crypto/cfb8_lanes.h"

#include <algorithm>
#include <cstring>

#include "crypto/cfb8_lanes_aesni.h"
#include "crypto/cfb8_lanes_vaes.h"
#include "crypto/cpu_features.h"
#include "crypto/rijndael_aesni.h"
#include "crypto/secure_wipe.h"

namespace pelorin {

Cfb8Lanes::Cfb8Lanes(const uint8_t* key, const uint8_t* iv)
    : aesNi_(CpuHasAesNi()), vaes_(aesNi_ && CpuHasVaes()) {
  SecureZeroObject(roundKeys_);
  if (aesNi_) {
    cfb8_aesni::ExpandKey128(key, roundKeys_[0]);
  } else {
    portable_.Init(key, 8 * kKeyBytes, nullptr);
  }
  if (iv != nullptr) {
    std::memcpy(iv_, iv, kBlockBytes);
  } else {
    const uint8_t zero[kBlockBytes] = {};
    if (aesNi_) {
      aesni::EncryptEcb(roundKeys_[0], 10, zero, iv_, 1);
    } else {
      portable_.TDCP_rijndael::EncryptECB(zero, iv_);
    }
  }
}

Cfb8Lanes::~Cfb8Lanes() {
  SecureZeroObject(roundKeys_);
  SecureZeroObject(iv_);
  // portable_ burns its key schedule in its own destructor.
}

void Cfb8Lanes::Encrypt(void* data, size_t size) const {
  if (size == 0) return;
  if (aesNi_) {
    cfb8_aesni::Encrypt(roundKeys_[0], iv_, static_cast<uint8_t*>(data), size);
  } else {
    CryptPortable(static_cast<uint8_t*>(data), size, true);
  }
}

void Cfb8Lanes::Decrypt(void* data, size_t size) const {
  if (size == 0) return;
  if (vaes_) {
    cfb8_vaes::Decrypt(roundKeys_[0], iv_, static_cast<uint8_t*>(data), size);
  } else if (aesNi_) {
    cfb8_aesni::Decrypt(roundKeys_[0], iv_, static_cast<uint8_t*>(data), size);
  } else {
    CryptPortable(static_cast<uint8_t*>(data), size, false);
  }
}

void Cfb8Lanes::EncryptMany(std::span<const Cfb8Piece> pieces) const {
  if (vaes_) {
    cfb8_vaes::EncryptMany(roundKeys_[0], iv_, pieces);
    return;
  }
  if (aesNi_) {
    cfb8_aesni::EncryptMany(roundKeys_[0], iv_, pieces);
    return;
  }
  for (const Cfb8Piece& piece : pieces) {
    CryptPortable(static_cast<uint8_t*>(piece.data), piece.size, true);
  }
}

void Cfb8Lanes::DecryptMany(std::span<const Cfb8Piece> pieces) const {
  if (vaes_) {
    cfb8_vaes::DecryptMany(roundKeys_[0], iv_, pieces);
    return;
  }
  if (aesNi_) {
    cfb8_aesni::DecryptMany(roundKeys_[0], iv_, pieces);
    return;
  }
  for (const Cfb8Piece& piece : pieces) {
    CryptPortable(static_cast<uint8_t*>(piece.data), piece.size, false);
  }
}

// 16 positions at a time: window holds the 16 cipher bytes before the group (the IV at the
// start) followed by the group's cipher bytes, so the register before position j is window + j.
// Decryption knows the group's cipher text up front (its blocks are independent of each other
// and overlap in the processor); encryption fills it in byte by byte.
void Cfb8Lanes::CryptPortable(uint8_t* data, size_t size, bool encrypt) const {
  uint8_t window[2 * kBlockBytes];
  uint8_t block[kBlockBytes];
  std::memcpy(window, iv_, kBlockBytes);
  for (size_t i = 0; i < size; i += kBlockBytes) {
    const size_t n = std::min(kBlockBytes, size - i);
    uint8_t* group = data + i;
    if (!encrypt) std::memcpy(window + kBlockBytes, group, n);
    for (size_t j = 0; j < n; ++j) {
      portable_.TDCP_rijndael::EncryptECB(window + j, block);
      const uint8_t out = static_cast<uint8_t>(group[j] ^ block[0]);
      group[j] = out;
      if (encrypt) window[kBlockBytes + j] = out;
    }
    std::memcpy(window, window + kBlockBytes, kBlockBytes);
  }
  SecureZeroObject(window);
  SecureZeroObject(block);
}

}  // namespace pelorin
