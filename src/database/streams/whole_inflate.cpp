#include "database/streams/whole_inflate.h"

#include <libdeflate.h>

#include <memory>

#include "database/streams/zlib_wiping_memory.h"

namespace pelorin {

namespace {

void* WipingMalloc(size_t size) {
  if (size > UINT32_MAX) {
    return nullptr;
  }
  return ZlibWipingAlloc(nullptr, 1, static_cast<uInt>(size));
}

void WipingFree(void* address) { ZlibWipingFree(nullptr, address); }

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// libdeflate takes its memory from the wiping allocator; it is set before the first
// decompressor is made (nothing else of the program makes one).
libdeflate_decompressor* NewDecompressor() {
  static const bool allocatorSet = [] {
    libdeflate_set_memory_allocator(WipingMalloc, WipingFree);
    return true;
  }();
  (void)allocatorSet;
  return libdeflate_alloc_decompressor();
}

}  // namespace

bool InflateWhole(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(NewDecompressor());
  if (decompressor == nullptr) {
    return false;
  }
  size_t made = 0;
  const libdeflate_result result = libdeflate_zlib_decompress(
      decompressor.get(), in.data(), in.size(), out.data(), out.size(), &made);
  return result == LIBDEFLATE_SUCCESS && made == out.size();
}

}  // namespace pelorin
