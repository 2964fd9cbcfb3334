#pragma once

#include <bit>
#include <cstdint>

#include "crypto/merkle_damgard_hash.h"

namespace pelorin {

// SHA-256 (FIPS 180-2): 256-bit digest over 64-byte blocks. Uses the SHA extensions of the
// processor when it has them (chosen at Init), otherwise portable code.
class TDCP_sha256 final : public TMerkleDamgardHash<uint32_t, 8, std::endian::big> {
 public:
  static const THashClass& StaticClass();
  [[nodiscard]] static bool SelfTest();
  const THashClass& Class() const override;

  void Init() override;

  // True when the object was initialised on the SHA-extension code path.
  using TMerkleDamgardHash::Accelerated;
};

}  // namespace pelorin
