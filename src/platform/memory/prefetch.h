#pragma once

#include <cstddef>
#include <cstdint>

namespace pelorin {

// Asks the processor to bring the cache lines of `size` bytes at `data` into its cache, for a
// loop over many objects scattered in memory that reads them a few steps later; it reads and
// changes nothing, so any address, even one no longer valid, may be given.
inline void PrefetchBytes(const void* data, size_t size) {
  constexpr uintptr_t kLine = 64;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  for (uintptr_t line = start & ~(kLine - 1); line < start + size; line += kLine) {
    __builtin_prefetch(reinterpret_cast<const void*>(line));
  }
}

}  // namespace pelorin
