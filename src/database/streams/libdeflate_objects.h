#pragma once

#include <memory>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace pelorin {

// libdeflate's compressors and decompressors, in memory that is wiped when libdeflate releases
// it: a compressor's match tables and statistics are drawn from the clear text it took.
// libdeflate takes one allocator for the whole process, set before its first object exists, so
// every object of the engine is made here.
struct LibdeflateCompressorFree {
  void operator()(libdeflate_compressor* compressor) const noexcept;
};
struct LibdeflateDecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const noexcept;
};
using UniqueLibdeflateCompressor = std::unique_ptr<libdeflate_compressor, LibdeflateCompressorFree>;
using UniqueLibdeflateDecompressor =
    std::unique_ptr<libdeflate_decompressor, LibdeflateDecompressorFree>;

// Both throw when libdeflate cannot make one (out of memory; a level outside 0..12).
[[nodiscard]] UniqueLibdeflateCompressor NewLibdeflateCompressor(int level);
[[nodiscard]] UniqueLibdeflateDecompressor NewLibdeflateDecompressor();

}  // namespace pelorin
