/*
 * Checks that a hash is initialised before handing its input and digest to the algorithm's
 * DoUpdate and DoFinal.
 */
#include "crypto/dcp_hash.h"

namespace pelorin {

void TDCP_hash::Update(const void* buffer, size_t size) {
  if (!initialized_) {
    throw EDCP_hash("Hash not initialized");
  }
  // An empty update ends here, so a null buffer with size 0 never reaches DoUpdate.
  if (size != 0) {
    DoUpdate(static_cast<const uint8_t*>(buffer), size);
  }
}

void TDCP_hash::Final(void* digest) {
  if (!initialized_) {
    throw EDCP_hash("Hash not initialized");
  }
  DoFinal(static_cast<uint8_t*>(digest));
  Burn();
}

}  // namespace pelorin
