/*
 * Keys ciphers and routes data to the selected chaining mode. A passphrase is hashed and its
 * digest passed to the virtual Init, so the algorithm's own keying runs on it. Raw data goes
 * through Encrypt or Decrypt, which a block cipher dispatches on its current mode; the string
 * calls wrap the same in-place work in base64. The initialised flag is shared with the derived
 * ciphers, and keying again burns the old key first.
 */
#include "crypto/dcp_cipher.h"

#include <vector>

#include "crypto/base64.h"
#include "crypto/secure_wipe.h"

namespace pelorin {

void TDCP_cipher::CheckKeySize(uint32_t sizeBits) const {
  const TCipherClass& cls = Class();
  // A class minimum of 0 or less counts as 1, which keeps the conversion to unsigned from turning
  // a negative value into a huge one.
  const auto minimum = static_cast<uint32_t>(cls.minKeySize > 0 ? cls.minKeySize : 1);
  if (sizeBits == 0 || sizeBits % 4 != 0 || sizeBits < minimum ||
      sizeBits > static_cast<uint32_t>(cls.maxKeySize)) {
    throw EDCP_cipher("Invalid key size");
  }
}

void TDCP_cipher::Init(const void* /*key*/, uint32_t sizeBits, const void* /*initVector*/) {
  // Burning comes before the size check, so a rejected size leaves the cipher not initialised
  // instead of still holding the old key.
  if (initialized_) {
    Burn();
  }
  CheckKeySize(sizeBits);
  initialized_ = true;
}

void TDCP_cipher::InitFromString(std::string_view key, const THashClass& hashType) {
  if (initialized_) {
    Burn();
  }
  std::vector<uint8_t> digest(static_cast<size_t>(hashType.hashSize / 8));
  // Declared after digest, so its destructor runs while the vector still exists, and also when
  // hashing or Init throws.
  struct WipeOnExit {
    std::vector<uint8_t>& buffer;
    ~WipeOnExit() { SecureFill(buffer.data(), buffer.size(), 0xFF); }
  } wipe{digest};
  {
    std::unique_ptr<TDCP_hash> hash = hashType.Create();
    hash->Init();
    hash->UpdateString(key);
    hash->Final(digest.data());
  }
  // The smaller of the two sizes in bits: a 128-bit digest gives a 128-bit key to a cipher that
  // takes 256, while a 512-bit digest is cut to its first 256 bits.
  const int keySize = GetMaxKeySize() < hashType.hashSize ? GetMaxKeySize() : hashType.hashSize;
  Init(digest.data(), static_cast<uint32_t>(keySize), nullptr);
}

void TDCP_cipher::Burn() { initialized_ = false; }

std::string TDCP_cipher::EncryptString(std::string_view s) {
  std::string bytes(s);
  Encrypt(bytes.data(), bytes.data(), bytes.size());
  std::string result = Base64EncodeString(bytes);
  SecureZero(bytes.data(), bytes.size());
  return result;
}

std::string TDCP_cipher::DecryptString(std::string_view s) {
  std::string bytes = Base64DecodeString(s);
  Decrypt(bytes.data(), bytes.data(), bytes.size());
  return bytes;
}

void TDCP_blockcipher::Encrypt(const void* inData, void* outData, size_t size) {
  switch (cipherMode_) {
    case TDCP_ciphermode::cmCBC:
      return EncryptCBC(inData, outData, size);
    case TDCP_ciphermode::cmCFB8bit:
      return EncryptCFB8bit(inData, outData, size);
    case TDCP_ciphermode::cmCFBblock:
      return EncryptCFBblock(inData, outData, size);
    case TDCP_ciphermode::cmOFB:
      return EncryptOFB(inData, outData, size);
    case TDCP_ciphermode::cmCTR:
      return EncryptCTR(inData, outData, size);
  }
  // Reached only when the mode holds a value outside the enumeration, such as 5 cast to it,
  // because each case returns.
  throw EDCP_blockcipher("Invalid cipher mode");
}

void TDCP_blockcipher::Decrypt(const void* inData, void* outData, size_t size) {
  switch (cipherMode_) {
    case TDCP_ciphermode::cmCBC:
      return DecryptCBC(inData, outData, size);
    case TDCP_ciphermode::cmCFB8bit:
      return DecryptCFB8bit(inData, outData, size);
    case TDCP_ciphermode::cmCFBblock:
      return DecryptCFBblock(inData, outData, size);
    case TDCP_ciphermode::cmOFB:
      return DecryptOFB(inData, outData, size);
    case TDCP_ciphermode::cmCTR:
      return DecryptCTR(inData, outData, size);
  }
  throw EDCP_blockcipher("Invalid cipher mode");
}

std::string TDCP_blockcipher::EncryptString(std::string_view s) {
  std::string bytes(s);
  // Calls the 8-bit CFB routine directly; it yields one byte per input byte, so text of any length
  // needs no padding.
  EncryptCFB8bit(bytes.data(), bytes.data(), bytes.size());
  std::string result = Base64EncodeString(bytes);
  SecureZero(bytes.data(), bytes.size());
  return result;
}

std::string TDCP_blockcipher::DecryptString(std::string_view s) {
  std::string bytes = Base64DecodeString(s);
  DecryptCFB8bit(bytes.data(), bytes.data(), bytes.size());
  return bytes;
}

}  // namespace pelorin
