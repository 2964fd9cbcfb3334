#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/dcp_hash.h"
#include "crypto/exception.h"

namespace pelorin {

class EDCP_cipher : public Exception {
 public:
  using Exception::Exception;
};

class EDCP_blockcipher : public EDCP_cipher {
 public:
  using EDCP_cipher::EDCP_cipher;
};

class TDCP_cipher;

// A cipher class: the identity of one algorithm, usable without an object. The ids are stored
// in database files and never change.
struct TCipherClass {
  int id;
  std::string_view algorithm;
  int maxKeySize;  // bits
  int minKeySize;  // bits; the smallest size whose key schedule has key bytes to work on
  int blockSize;   // bits; 0 for a stream cipher
  std::unique_ptr<TDCP_cipher> (*create)();
  bool (*selfTest)();

  int GetId() const { return id; }
  std::string GetAlgorithm() const { return std::string(algorithm); }
  int GetMaxKeySize() const { return maxKeySize; }
  int GetBlockSize() const { return blockSize; }
  [[nodiscard]] bool SelfTest() const { return selfTest(); }
  std::unique_ptr<TDCP_cipher> Create() const { return create(); }
};

enum class TDCP_ciphermode : uint8_t {
  cmCBC = 0,
  cmCFB8bit = 1,
  cmCFBblock = 2,
  cmOFB = 3,
  cmCTR = 4,
};

// Base of every cipher. A new cipher is not initialised; Init (or InitFromString) keys it;
// Burn or destruction wipes the key state.
class TDCP_cipher {
 public:
  TDCP_cipher() = default;
  TDCP_cipher(const TDCP_cipher&) = delete;
  TDCP_cipher& operator=(const TDCP_cipher&) = delete;
  virtual ~TDCP_cipher() = default;

  virtual const TCipherClass& Class() const = 0;

  int GetId() const { return Class().id; }
  std::string GetAlgorithm() const { return Class().GetAlgorithm(); }
  int GetMaxKeySize() const { return Class().maxKeySize; }

  // The published properties: reading gives the class constant, assigning changes nothing.
  int Id() const { return GetId(); }
  std::string Algorithm() const { return GetAlgorithm(); }
  int MaxKeySize() const { return GetMaxKeySize(); }
  void SetId(int) {}
  void SetAlgorithm(std::string_view) {}
  void SetMaxKeySize(int) {}

  // Keys the cipher with the first sizeBits/8 bytes of key. The size must be above 0, a
  // multiple of 4 and at most GetMaxKeySize (and not below the algorithm's own minimum), else
  // "Invalid key size" is raised and the cipher stays not initialised. initVector may be null.
  virtual void Init(const void* key, uint32_t sizeBits, const void* initVector);
  // Keys the cipher with the digest of a passphrase: the key is as many leading bytes of the
  // digest as the cipher takes, and a block cipher starts from its default IV.
  void InitFromString(std::string_view key, const THashClass& hashType);
  virtual void Burn();
  virtual void Reset() = 0;
  virtual void Encrypt(const void* inData, void* outData, size_t size) = 0;
  virtual void Decrypt(const void* inData, void* outData, size_t size) = 0;
  // Encrypts the bytes of s and returns them as base64 text; the chain is not reset.
  virtual std::string EncryptString(std::string_view s);
  // Base64-decodes s and decrypts the bytes; the chain is not reset.
  virtual std::string DecryptString(std::string_view s);

  bool Initialized() const { return initialized_; }

 protected:
  // The framework's size check; raises EDCP_cipher "Invalid key size".
  void CheckKeySize(uint32_t sizeBits) const;

  bool initialized_ = false;
};

// Base of the block ciphers: the chaining mode and the single-block and mode operations that
// the 64-bit and 128-bit block bases implement.
class TDCP_blockcipher : public TDCP_cipher {
 public:
  int GetBlockSize() const { return Class().blockSize; }
  int BlockSize() const { return GetBlockSize(); }
  void SetBlockSize(int) {}

  TDCP_ciphermode CipherMode() const { return cipherMode_; }
  void SetCipherMode(TDCP_ciphermode mode) { cipherMode_ = mode; }

  // Dispatch on CipherMode. A value outside the known modes raises instead of leaving the
  // output untouched.
  void Encrypt(const void* inData, void* outData, size_t size) override;
  void Decrypt(const void* inData, void* outData, size_t size) override;
  // Always 8-bit CFB, whatever CipherMode says.
  std::string EncryptString(std::string_view s) override;
  std::string DecryptString(std::string_view s) override;

  virtual void SetIV(const void* value) = 0;
  // The current chaining value (not the stored IV).
  virtual void GetIV(void* value) = 0;
  virtual void EncryptECB(const void* inData, void* outData) = 0;
  virtual void DecryptECB(const void* inData, void* outData) = 0;
  virtual void EncryptCBC(const void* inData, void* outData, size_t size) = 0;
  virtual void DecryptCBC(const void* inData, void* outData, size_t size) = 0;
  virtual void EncryptCFB8bit(const void* inData, void* outData, size_t size) = 0;
  virtual void DecryptCFB8bit(const void* inData, void* outData, size_t size) = 0;
  virtual void EncryptCFBblock(const void* inData, void* outData, size_t size) = 0;
  virtual void DecryptCFBblock(const void* inData, void* outData, size_t size) = 0;
  virtual void EncryptOFB(const void* inData, void* outData, size_t size) = 0;
  virtual void DecryptOFB(const void* inData, void* outData, size_t size) = 0;
  virtual void EncryptCTR(const void* inData, void* outData, size_t size) = 0;
  virtual void DecryptCTR(const void* inData, void* outData, size_t size) = 0;

 protected:
  // The cipher's key schedule for sizeBits/8 bytes of key.
  virtual void InitKey(const void* key, uint32_t sizeBits) = 0;

 private:
  TDCP_ciphermode cipherMode_ = TDCP_ciphermode::cmCBC;
};

}  // namespace pelorin
