#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/dcp_hash.h"

namespace pelorin {

// Common part of SHA-384 and SHA-512 (FIPS 180-2): 128-byte blocks, 64-bit words, a 128-bit
// message length. The subclasses differ in their initial values and digest length. Computes
// the message schedule with AVX2 when the processor has it (chosen at Init), otherwise runs
// portable code.
class TDCP_sha512base : public TDCP_hash {
 public:
  ~TDCP_sha512base() override;

  void Burn() override;

  // True when the object was initialised on the code path with the AVX2 message schedule.
  bool Accelerated() const noexcept { return accelerated_; }

 protected:
  TDCP_sha512base() = default;

  void DoUpdate(const uint8_t* data, size_t size) override;

  // Burns, loads the initial chaining words and marks the object initialised.
  void Start(const uint64_t (&initial)[8]);
  // Pads, compresses the last block(s) and writes the first `words` chaining words big-endian.
  void Finish(uint8_t* digest, size_t words);

 private:
  uint64_t lenHi_ = 0;
  uint64_t lenLo_ = 0;
  uint32_t index_ = 0;
  uint64_t hash_[8] = {};
  uint8_t buffer_[128] = {};
  bool accelerated_ = false;
};

// SHA-384: 384-bit digest, the first six words of a SHA-512 computation with its own initial
// values.
class TDCP_sha384 final : public TDCP_sha512base {
 public:
  TDCP_sha384() = default;

  static const THashClass& StaticClass();
  static bool SelfTest();
  const THashClass& Class() const override;

  void Init() override;

 protected:
  void DoFinal(uint8_t* digest) override;
};

// SHA-512: 512-bit digest.
class TDCP_sha512 final : public TDCP_sha512base {
 public:
  TDCP_sha512() = default;

  static const THashClass& StaticClass();
  static bool SelfTest();
  const THashClass& Class() const override;

  void Init() override;

 protected:
  void DoFinal(uint8_t* digest) override;
};

}  // namespace pelorin
