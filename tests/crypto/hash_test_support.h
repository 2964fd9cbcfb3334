#pragma once

// Shared parts of the hash tests: the list of hash classes, a fixture that runs a test on the
// accelerated and on the forced portable code path, and digest helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/cpu_features.h"
#include "crypto/dcp_hash.h"
#include "crypto/md5.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"
#include "support/hex_text.h"

namespace pelorin::hash_test {

using Bytes = std::vector<uint8_t>;

inline std::vector<const THashClass*> AllHashClasses() {
  return {&TDCP_sha1::StaticClass(), &TDCP_md5::StaticClass(), &TDCP_sha256::StaticClass(),
          &TDCP_sha384::StaticClass(), &TDCP_sha512::StaticClass()};
}

using pelorin::testing::ToHex;

inline Bytes FinalDigest(TDCP_hash& hash) {
  Bytes digest(static_cast<size_t>(hash.GetHashSize()) / 8);
  hash.Final(digest.data());
  return digest;
}

// Digest of a message fed in one Update.
inline Bytes DigestOf(const THashClass& cls, const uint8_t* data, size_t size) {
  auto hash = cls.Create();
  hash->Init();
  hash->Update(data, size);
  return FinalDigest(*hash);
}

inline Bytes DigestOf(const THashClass& cls, const Bytes& message) {
  return DigestOf(cls, message.data(), message.size());
}

// kAvx2Only allows the extensions but keeps the vector code off AVX-512 (where the processor
// has it, that is the only way to run the AVX2 forms).
enum class CodePath { kAccelerated, kAvx2Only, kPortable };

inline std::string PathName(const ::testing::TestParamInfo<CodePath>& info) {
  switch (info.param) {
    case CodePath::kAccelerated:
      return "Accelerated";
    case CodePath::kAvx2Only:
      return "Avx2Only";
    case CodePath::kPortable:
      break;
  }
  return "Portable";
}

// Runs each test once with the processor's extensions allowed, once without AVX-512 and once
// with the portable code forced; objects pick their path at Init, so every object a test
// initialises follows the parameter. The previous settings are restored afterwards.
class HashPathTest : public ::testing::TestWithParam<CodePath> {
 protected:
  void SetUp() override {
    previousPortable_ = PortableCryptoForced();
    previousAvx2Only_ = Avx2OnlyForced();
    ForcePortableCrypto(GetParam() == CodePath::kPortable);
    ForceAvx2Only(GetParam() == CodePath::kAvx2Only);
  }
  void TearDown() override {
    ForcePortableCrypto(previousPortable_);
    ForceAvx2Only(previousAvx2Only_);
  }

 private:
  bool previousPortable_ = false;
  bool previousAvx2Only_ = false;
};

}  // namespace pelorin::hash_test
