#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelorin {

// Inflates a zlib stream that is in memory whole, in one call, with libdeflate (several times
// faster than zlib's streaming inflate, which it stands in for wherever the whole input and the
// exact output size are known). True when the stream at the start of `in` (other bytes may
// follow it) inflates to exactly `out.size()` bytes and its check value matches; on anything
// else (damage, a stream cut short, one that ends before or goes on after `out.size()` bytes)
// false, with `out` holding undefined bytes. The decompressor's memory is wiped when released:
// its tables are made from the data.
[[nodiscard]] bool InflateWhole(std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace pelorin
