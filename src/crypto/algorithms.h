#pragma once

#include <span>

#include "crypto/dcp_cipher.h"
#include "crypto/dcp_hash.h"

namespace pelorin {

// Every hash and cipher class the program knows, in id order.
std::span<const THashClass* const> AllHashClasses();
std::span<const TCipherClass* const> AllCipherClasses();

// True when every hash and cipher reproduces its known-answer vectors.
[[nodiscard]] bool CryptoSelfTest();

}  // namespace pelorin
