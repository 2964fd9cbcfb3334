/*
 * Makes libdeflate decompressors whose memory comes from the wiping allocator, which is installed
 * before the first one is allocated.
 */
#include "database/streams/libdeflate_objects.h"

#include <libdeflate.h>

#include <mutex>

#include "crypto/exception.h"
#include "database/streams/zlib_wiping_memory.h"

namespace pelorin {

namespace {

void UseWipingMemory() {
  static std::once_flag once;
  // Threads arriving together wait here until the allocator is set, so none goes on to allocate
  // before it.
  std::call_once(once, [] { libdeflate_set_memory_allocator(WipingMalloc, WipingFree); });
}

}  // namespace

void LibdeflateDecompressorFree::operator()(libdeflate_decompressor* decompressor) const noexcept {
  libdeflate_free_decompressor(decompressor);
}

UniqueLibdeflateDecompressor NewLibdeflateDecompressor() {
  UseWipingMemory();
  UniqueLibdeflateDecompressor decompressor(libdeflate_alloc_decompressor());
  if (decompressor == nullptr) throw Exception("Decompression failed: out of memory");
  return decompressor;
}

}  // namespace pelorin
