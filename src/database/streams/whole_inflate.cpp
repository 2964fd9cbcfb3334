/*
 * Runs a fresh libdeflate decompressor once over the input and turns each failure it meets into
 * false.
 */
#include "database/streams/whole_inflate.h"

#include <libdeflate.h>

#include <exception>

#include "database/streams/libdeflate_objects.h"

namespace pelorin {

bool InflateWhole(std::span<const uint8_t> in, std::span<uint8_t> out) {
  UniqueLibdeflateDecompressor decompressor;
  try {
    decompressor = NewLibdeflateDecompressor();
  } catch (const std::exception&) {
    return false;  // out of memory: as a stream that does not inflate
  }
  size_t made = 0;
  const libdeflate_result result = libdeflate_zlib_decompress(
      decompressor.get(), in.data(), in.size(), out.data(), out.size(), &made);
  // Given &made, libdeflate reports success even when output falls short, so the size is compared
  // too.
  return result == LIBDEFLATE_SUCCESS && made == out.size();
}

}  // namespace pelorin
