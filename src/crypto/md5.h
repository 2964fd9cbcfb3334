#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/dcp_hash.h"

namespace pelorin {

// MD5 (RFC 1321): 128-bit digest over 64-byte blocks.
class TDCP_md5 final : public TDCP_hash {
 public:
  TDCP_md5() = default;
  ~TDCP_md5() override;

  static const THashClass& StaticClass();
  static bool SelfTest();
  const THashClass& Class() const override;

  void Init() override;
  void Burn() override;

 protected:
  void DoUpdate(const uint8_t* data, size_t size) override;
  void DoFinal(uint8_t* digest) override;

 private:
  uint32_t lenHi_ = 0;
  uint32_t lenLo_ = 0;
  uint32_t index_ = 0;
  uint32_t hash_[4] = {};
  uint8_t buffer_[64] = {};
};

}  // namespace pelorin
