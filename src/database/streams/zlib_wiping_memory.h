#pragma once

#include <zlib.h>

#include <cstddef>

namespace pelorin {

// zlib's window and hash tables hold clear text, so every z_stream of the engine takes its
// memory from these: the block is wiped when zlib releases it. Neither function throws (zlib
// calls them).
voidpf ZlibWipingAlloc(voidpf opaque, uInt items, uInt size) noexcept;
void ZlibWipingFree(voidpf opaque, voidpf address) noexcept;

// The same as a malloc and a free, for libraries that take those (libdeflate).
void* WipingMalloc(size_t bytes) noexcept;
void WipingFree(void* address) noexcept;

// zlib's text for a return code.
const char* ZlibErrorText(int code) noexcept;

}  // namespace pelorin
