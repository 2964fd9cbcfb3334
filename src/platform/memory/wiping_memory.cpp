#include "platform/memory/wiping_memory.h"

#include <malloc.h>

#include <cstring>

#include "crypto/secure_wipe.h"

namespace pelorin {

namespace {

WipeHeader* HeaderOf(const void* p) {
  return reinterpret_cast<WipeHeader*>(static_cast<uint8_t*>(const_cast<void*>(p)) -
                                       kWipeHeaderSize);
}

void WriteHeader(void* block, size_t size) {
  WipeHeader header{static_cast<uint64_t>(size) ^ kWipeHeaderMask, static_cast<uint64_t>(size)};
  std::memcpy(block, &header, sizeof(header));
}

}  // namespace

bool HasValidWipeHeader(const void* p) {
  if (p == nullptr) return false;
  WipeHeader header;
  std::memcpy(&header, HeaderOf(p), sizeof(header));
  return (header.size ^ kWipeHeaderMask) == header.check;
}

size_t WipeBlockSize(const void* p) {
  WipeHeader header;
  std::memcpy(&header, HeaderOf(p), sizeof(header));
  return static_cast<size_t>(header.size);
}

void* WipeGetMem(size_t size, const PreviousMemoryManager& previous) {
  if (size > SIZE_MAX - kWipeHeaderSize) return nullptr;
  void* block = previous.get(size + kWipeHeaderSize);
  if (block == nullptr) return nullptr;
  WriteHeader(block, size);
  return static_cast<uint8_t*>(block) + kWipeHeaderSize;
}

int WipeFreeMem(void* p, const PreviousMemoryManager& previous, bool foreign_blocks) {
  if (p == nullptr) return 0;
  if (!HasValidWipeHeader(p)) {
    // Only a caller that knows such blocks exist may hand them over; otherwise the pointer is
    // still one of ours with a damaged header, and its underlying block starts 16 bytes before.
    previous.free(foreign_blocks ? p : HeaderOf(p));
    return 0;
  }
  void* block = HeaderOf(p);
  SecureFill(block, WipeBlockSize(p) + kWipeHeaderSize, kFreedFill);
  previous.free(block);
  return 0;
}

void* WipeReallocMem(void* p, size_t new_size, const PreviousMemoryManager& previous,
                     bool foreign_blocks) {
  if (p == nullptr) {
    return foreign_blocks ? previous.realloc(nullptr, new_size) : WipeGetMem(new_size, previous);
  }
  if (!HasValidWipeHeader(p)) {
    if (foreign_blocks) return previous.realloc(p, new_size);
    return nullptr;  // a damaged header: refuse rather than guess the block's size
  }
  if (new_size > SIZE_MAX - kWipeHeaderSize) return nullptr;
  const size_t old_size = WipeBlockSize(p);
  if (new_size <= old_size) {
    SecureZero(static_cast<uint8_t*>(p) + new_size, old_size - new_size);
    void* block = previous.realloc(HeaderOf(p), new_size + kWipeHeaderSize);
    if (block == nullptr) {
      // The block is still there with its old size; its cut tail is zero already.
      return nullptr;
    }
    WriteHeader(block, new_size);
    return static_cast<uint8_t*>(block) + kWipeHeaderSize;
  }
  // Growing: never let the previous manager move the data and drop the old copy unwiped.
  void* fresh = WipeGetMem(new_size, previous);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, p, old_size);
  WipeFreeMem(p, previous);
  return fresh;
}

void ReturnFreedMemory() noexcept {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace pelorin
