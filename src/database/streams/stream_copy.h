#pragma once

#include <cstdint>

#include "database/streams/stream.h"

namespace pelorin {

// Copies count bytes from source to dest in pieces of at most 65536 bytes; a short read raises
// EReadError, a short write EWriteError. The scratch buffer is wiped afterwards, also on
// failure. A count of 0 or less copies nothing.
void CopyStreamData(TStream& source, TStream& dest, int64_t count);

}  // namespace pelorin
