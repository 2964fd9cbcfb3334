#pragma once

#include <cstdint>

#include "database/streams/crypt_stream.h"
#include "platform/system/guid.h"

namespace pelorin {

// A GUID among the encrypted values of a container: its 16 bytes as they stand in memory.
inline TGuid ReadGuid(TCryptStream& stream) {
  TGuid guid;
  stream.ReadData(guid.bytes.data(), static_cast<int32_t>(guid.bytes.size()), false);
  return guid;
}

inline void WriteGuid(TCryptStream& stream, const TGuid& guid) {
  stream.WriteData(guid.bytes.data(), static_cast<int32_t>(guid.bytes.size()), false);
}

}  // namespace pelorin
