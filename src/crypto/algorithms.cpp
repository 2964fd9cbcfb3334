/*
 * Keeps the fixed lists of hash and cipher classes and runs the self-test over both. The lists
 * hold pointers to the classes' static records, so callers own nothing.
 */
#include "crypto/algorithms.h"

#include <array>

#include "crypto/blowfish.h"
#include "crypto/md5.h"
#include "crypto/rijndael.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"

namespace pelorin {

std::span<const THashClass* const> AllHashClasses() {
  static const std::array<const THashClass*, 5> classes = {
      &TDCP_sha1::StaticClass(),   &TDCP_md5::StaticClass(),    &TDCP_sha256::StaticClass(),
      &TDCP_sha384::StaticClass(), &TDCP_sha512::StaticClass(),
  };
  return classes;
}

std::span<const TCipherClass* const> AllCipherClasses() {
  static const std::array<const TCipherClass*, 2> classes = {
      &TDCP_blowfish::StaticClass(),
      &TDCP_rijndael::StaticClass(),
  };
  return classes;
}

bool CryptoSelfTest() {
  bool ok = true;
  // The SelfTest call stands left of && so that a class is still tested after an earlier one has
  // failed.
  for (const THashClass* cls : AllHashClasses()) ok = cls->SelfTest() && ok;
  for (const TCipherClass* cls : AllCipherClasses()) ok = cls->SelfTest() && ok;
  return ok;
}

}  // namespace pelorin
