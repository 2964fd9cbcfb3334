#pragma once

#include <bit>
#include <cstdint>

#include "crypto/merkle_damgard_hash.h"

namespace pelorin {

// MD5 (RFC 1321): 128-bit digest over 64-byte blocks.
class TDCP_md5 final : public TMerkleDamgardHash<uint32_t, 4, std::endian::little> {
 public:
  static const THashClass& StaticClass();
  [[nodiscard]] static bool SelfTest();
  const THashClass& Class() const override;

  void Init() override;
};

}  // namespace pelorin
