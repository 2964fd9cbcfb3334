#pragma once

// Shared helpers of the block-cipher tests: hex helpers, the cipher classes by name, and a
// fixture that runs a test on the AES-instruction path and on the forced portable path.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/cpu_features.h"
#include "crypto/rijndael.h"
#include "support/hex_text.h"

namespace pelorin::cipher_test {

using Bytes = std::vector<uint8_t>;

using pelorin::testing::FromHex;
using pelorin::testing::ToHex;

inline std::vector<const TCipherClass*> BlockCipherClasses() {
  return {&TDCP_rijndael::StaticClass(), &TDCP_blowfish::StaticClass()};
}

inline std::unique_ptr<TDCP_blockcipher> CreateBlockCipher(const TCipherClass& cls) {
  std::unique_ptr<TDCP_cipher> cipher = cls.Create();
  auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get());
  if (block == nullptr) throw std::logic_error("not a block cipher");
  cipher.release();
  return std::unique_ptr<TDCP_blockcipher>(block);
}

inline std::unique_ptr<TDCP_blockcipher> CreateBlockCipher(std::string_view algorithm) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    if (cls->algorithm == algorithm) return CreateBlockCipher(*cls);
  }
  throw std::invalid_argument("unknown cipher " + std::string(algorithm));
}

inline size_t BlockBytes(const TDCP_blockcipher& cipher) {
  return static_cast<size_t>(cipher.GetBlockSize() / 8);
}

// kVaes: the AES instructions, on 256-bit registers where the mode allows; kAesNi: the same
// instructions on 128-bit registers only; kPortable: the table-driven code.
enum class CodePath { kVaes, kAesNi, kPortable };

inline const char* PathName(CodePath path) {
  switch (path) {
    case CodePath::kVaes:
      return "Vaes";
    case CodePath::kAesNi:
      return "AesNi";
    case CodePath::kPortable:
      break;
  }
  return "Portable";
}

inline void PrintTo(CodePath path, std::ostream* os) { *os << PathName(path); }

// Selects the code path for objects keyed while it lives and restores the previous setting.
class ScopedCodePath {
 public:
  explicit ScopedCodePath(CodePath path)
      : portable_(PortableCryptoForced()), narrow_(NarrowAesForced()) {
    ForcePortableCrypto(path == CodePath::kPortable);
    ForceNarrowAes(path == CodePath::kAesNi);
  }
  ~ScopedCodePath() {
    ForcePortableCrypto(portable_);
    ForceNarrowAes(narrow_);
  }
  ScopedCodePath(const ScopedCodePath&) = delete;
  ScopedCodePath& operator=(const ScopedCodePath&) = delete;

 private:
  bool portable_;
  bool narrow_;
};

// Whether Rijndael objects keyed now should run on the AES instructions, and on the wide ones.
inline bool ExpectAesNi(CodePath path) { return path != CodePath::kPortable && CpuHasAesNi(); }
inline bool ExpectVaes(CodePath path) { return path == CodePath::kVaes && CpuHasVaes(); }

// Why a path cannot run on this processor, or nullptr when it can (its tests are skipped with
// that note; the other paths cover the code).
inline const char* MissingInstructions(CodePath path) {
  if (path != CodePath::kPortable && !CpuHasAesNi()) return "the processor has no AES instructions";
  if (path == CodePath::kVaes && !CpuHasVaes()) {
    return "the processor has no vector AES instructions on 256-bit registers";
  }
  return nullptr;
}

// Runs each test once per code path.
class CipherPathTest : public ::testing::TestWithParam<CodePath> {
 protected:
  void SetUp() override {
    path_ = std::make_unique<ScopedCodePath>(GetParam());
    if (const char* missing = MissingInstructions(GetParam())) GTEST_SKIP() << missing;
  }
  void TearDown() override { path_.reset(); }

 private:
  std::unique_ptr<ScopedCodePath> path_;
};

inline std::string PathParamName(const ::testing::TestParamInfo<CodePath>& info) {
  return PathName(info.param);
}

#define PELORIN_INSTANTIATE_CIPHER_PATHS(Suite)                                            \
  INSTANTIATE_TEST_SUITE_P(Paths, Suite,                                                   \
                           ::testing::Values(::pelorin::cipher_test::CodePath::kVaes,      \
                                             ::pelorin::cipher_test::CodePath::kAesNi,     \
                                             ::pelorin::cipher_test::CodePath::kPortable), \
                           ::pelorin::cipher_test::PathParamName)

}  // namespace pelorin::cipher_test
