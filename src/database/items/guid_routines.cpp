/*
 * Wraps GUID creation, null test, equality, raw-byte conversion and a bytewise ordering that ends
 * at the first difference.
 */
#include "database/items/guid_routines.h"

namespace pelorin {

void CreateGuidOrRaise(TGuid& guid) { guid = NewGuid(); }

bool IsNullGuid(const TGuid& guid) { return guid.IsNull(); }

bool SameGuid(const TGuid& a, const TGuid& b) { return a.bytes == b.bytes; }

std::string GuidToRawString(const TGuid& guid) {
  // The explicit length keeps zero bytes, which would otherwise end the string early.
  return std::string(reinterpret_cast<const char*>(guid.bytes.data()), guid.bytes.size());
}

int32_t CompareGuids(const TGuid& a, const TGuid& b) {
  for (size_t i = 0; i < a.bytes.size(); ++i) {
    if (a.bytes[i] != b.bytes[i]) {
      return static_cast<int32_t>(a.bytes[i]) - static_cast<int32_t>(b.bytes[i]);
    }
  }
  return 0;
}

}  // namespace pelorin
