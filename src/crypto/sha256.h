#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/dcp_hash.h"

namespace pelorin {

// SHA-256 (FIPS 180-2): 256-bit digest over 64-byte blocks. Uses the SHA extensions of the
// processor when it has them (chosen at Init), otherwise portable code.
class TDCP_sha256 final : public TDCP_hash {
 public:
  TDCP_sha256() = default;
  ~TDCP_sha256() override;

  static const THashClass& StaticClass();
  static bool SelfTest();
  const THashClass& Class() const override;

  void Init() override;
  void Burn() override;

  // True when the object was initialised on the SHA-extension code path.
  bool Accelerated() const noexcept { return accelerated_; }

 protected:
  void DoUpdate(const uint8_t* data, size_t size) override;
  void DoFinal(uint8_t* digest) override;

 private:
  uint32_t lenHi_ = 0;
  uint32_t lenLo_ = 0;
  uint32_t index_ = 0;
  uint32_t hash_[8] = {};
  uint8_t buffer_[64] = {};
  bool accelerated_ = false;
};

}  // namespace pelorin
