#pragma once

#include <bit>
#include <cstdint>

#include "crypto/merkle_damgard_hash.h"

namespace pelorin {

// Common part of SHA-384 and SHA-512 (FIPS 180-2): 128-byte blocks, 64-bit words, a 128-bit
// message length. The subclasses differ in their initial values and digest length. Computes
// the message schedule with AVX2 when the processor has it (chosen at Init), with the rotations
// of AVX-512VL where it has those too, otherwise runs portable code.
class TDCP_sha512base : public TMerkleDamgardHash<uint64_t, 8, std::endian::big> {
 public:
  // True when the object was initialised on the code path with the AVX2 message schedule.
  using TMerkleDamgardHash::Accelerated;
  // True when that code path also uses the AVX-512VL instructions.
  bool Avx512() const noexcept { return Accelerated() && avx512_; }

 protected:
  TDCP_sha512base() = default;

  // Burns, loads the initial chaining words, chooses the code path and marks the object
  // initialised.
  void Start(const uint64_t (&initial)[8]);

 private:
  bool avx512_ = false;
};

// SHA-384: 384-bit digest, the first six words of a SHA-512 computation with its own initial
// values.
class TDCP_sha384 final : public TDCP_sha512base {
 public:
  static const THashClass& StaticClass();
  [[nodiscard]] static bool SelfTest();
  const THashClass& Class() const override;

  void Init() override;
};

// SHA-512: 512-bit digest.
class TDCP_sha512 final : public TDCP_sha512base {
 public:
  static const THashClass& StaticClass();
  [[nodiscard]] static bool SelfTest();
  const THashClass& Class() const override;

  void Init() override;
};

}  // namespace pelorin
