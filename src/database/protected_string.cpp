/*
 * Encrypts and decrypts byte ranges in place with one cipher object per process, created on first
 * need. The in-place and the copying entry points all meet in one helper, which fetches the
 * cipher, rewinds it and runs it over the range. Dropping the cipher makes the next non-empty
 * operation draw a fresh key.
 */
#include "database/protected_string.h"

#include <memory>

#include "crypto/blowfish.h"
#include "crypto/secure_wipe.h"
#include "platform/random.h"

namespace pelorin {

namespace {

std::unique_ptr<TDCP_blowfish>& MemoryKeyCipher() {
  static std::unique_ptr<TDCP_blowfish> cipher;
  return cipher;
}

// The key is 160 random bits; the cipher starts from its default IV.
TDCP_blowfish& KeyedCipher() {
  auto& cipher = MemoryKeyCipher();
  // Getting the cipher creates it; code that must not do so, such as the existence check, goes to
  // the pointer itself.
  if (!cipher) {
    auto fresh = std::make_unique<TDCP_blowfish>();
    uint8_t key[20];
    RandomBytes(key, sizeof(key));
    fresh->Init(key, 8 * sizeof(key), nullptr);
    SecureZero(key, sizeof(key));
    cipher = std::move(fresh);
  }
  return *cipher;
}

// Runs from the IV over the whole buffer in one pass.
void CryptInPlace(void* buffer, size_t size, bool encrypt) {
  if (size == 0) {
    return;
  }
  TDCP_blowfish& cipher = KeyedCipher();
  // Without the rewind the result would depend on the calls before it, and a value could not be
  // decrypted on its own.
  cipher.Reset();
  if (encrypt) {
    cipher.EncryptCFB8bit(buffer, buffer, size);
  } else {
    cipher.DecryptCFB8bit(buffer, buffer, size);
  }
}

}  // namespace

void MemEncrypt(void* buffer, int32_t size) {
  // Tested while still signed: cast to size_t, -1 would become a huge length.
  if (size > 0) {
    CryptInPlace(buffer, static_cast<size_t>(size), true);
  }
}

void MemDecrypt(void* buffer, int32_t size) {
  if (size > 0) {
    CryptInPlace(buffer, static_cast<size_t>(size), false);
  }
}

std::string ProtectString(std::string_view s) {
  std::string result(s);
  CryptInPlace(result.data(), result.size(), true);
  return result;
}

SecureBuffer UnprotectString(std::string_view s) {
  SecureBuffer result(s);
  CryptInPlace(result.data(), result.size(), false);
  return result;
}

bool MemoryKeyCipherExists() { return MemoryKeyCipher() != nullptr; }

void FreeMemoryKeyCipher() { MemoryKeyCipher().reset(); }

}  // namespace pelorin
