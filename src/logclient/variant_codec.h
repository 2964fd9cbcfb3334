#pragma once

#include <cstddef>
#include <cstdint>

#include "logclient/byte_source.h"
#include "logclient/variant.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

// Caps on what a peer may make the reader allocate or recurse into. A value over a cap fails
// the read (and the connection) instead of being trusted.
struct TngLimits {
  // Bytes of one packet body: a data packet's length, a serialised variant's size.
  size_t max_body = size_t{64} << 20;
  // Memory that one decoded variant may take (elements, strings, arrays).
  size_t max_decoded = size_t{64} << 20;
  // Arrays inside arrays.
  int max_depth = 32;
  // Dimensions of one array.
  uint16_t max_dimensions = 64;
};

// Appends the serialised form of the value to `out` (the body of a variant packet).
// `ole_str_as_string`: text (type 8) goes out as a single-byte string (type 0x100).
// Raises EngError "SendVariant: Unsupported variant type: %d." for types without a wire form.
void SendVariant(const TVariant& value, bool ole_str_as_string, SecureBuffer& out);

// Reads one serialised variant. Single-byte strings become text (type 8). Raises EngError
// "Invalid packet: ..." on a negative or oversized count, too deep nesting, an unknown type or an
// array element that does not match its array, and passes on the source's failures.
TVariant ReadVariant(ByteSource& source, const TngLimits& limits = {});

}  // namespace pelorin
