#pragma once

#include <memory>

struct libdeflate_decompressor;

namespace pelorin {

// libdeflate's decompressors, in memory that is wiped when libdeflate releases it: the tables
// a decompressor builds are drawn from the data it inflated. libdeflate takes one allocator for
// the whole process, set before its first object exists, so every object of the engine is made
// here.
struct LibdeflateDecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const noexcept;
};
using UniqueLibdeflateDecompressor =
    std::unique_ptr<libdeflate_decompressor, LibdeflateDecompressorFree>;

// Throws when libdeflate cannot make one (out of memory).
[[nodiscard]] UniqueLibdeflateDecompressor NewLibdeflateDecompressor();

}  // namespace pelorin
