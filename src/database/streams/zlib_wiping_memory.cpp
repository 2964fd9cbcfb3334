/*
 * Stores each block's requested size in front of it, so that freeing can wipe header and contents
 * without being told the length. The zlib callbacks forward to the same malloc and free pair.
 */
#include "database/streams/zlib_wiping_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/secure_wipe.h"

namespace pelorin {

namespace {

// The size lives in a 16-byte header so that the returned block keeps malloc's alignment.
constexpr size_t kAllocHeader = 16;

}  // namespace

void* WipingMalloc(size_t bytes) noexcept {
  // Without this check the addition could wrap and yield a block far too small.
  if (bytes > SIZE_MAX - kAllocHeader) {
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(std::malloc(bytes + kAllocHeader));
  if (block == nullptr) {
    return nullptr;
  }
  std::memcpy(block, &bytes, sizeof(bytes));
  return block + kAllocHeader;
}

void WipingFree(void* address) noexcept {
  if (address == nullptr) {
    return;
  }
  auto* block = static_cast<uint8_t*>(address) - kAllocHeader;
  size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof(bytes));
  SecureZero(block, bytes + kAllocHeader);
  std::free(block);
}

voidpf ZlibWipingAlloc(voidpf, uInt items, uInt size) noexcept {
  // Widened before multiplying: with a 64-bit size_t, 65536 * 65536 gives 4 GiB instead of
  // wrapping to 0.
  void* block = WipingMalloc(static_cast<size_t>(items) * size);
  return block != nullptr ? block : Z_NULL;
}

void ZlibWipingFree(voidpf, voidpf address) noexcept { WipingFree(address); }

const char* ZlibErrorText(int code) noexcept {
  const char* text = zError(code);
  return text != nullptr ? text : "zlib error";
}

}  // namespace pelorin
