// Replaces every form of the global operator new and delete with the wiping memory manager
// over malloc/free: each block carries a 16-byte header with its size and is overwritten with
// 0x55 before it goes back to the heap. Linked only into the program (and its own test): as a
// part of a static library it would replace operator new in everything that links it.
//
// Blocks allocated with extended alignment put the header right before the aligned address;
// their underlying block starts `alignment` bytes before it, which the aligned delete forms
// are told.
#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/secure_wipe.h"
#include "platform/memory/wiping_memory.h"

namespace {

using pelorin::kWipeHeaderSize;

void* MallocGet(size_t size) { return std::malloc(size); }
void MallocFree(void* block) { std::free(block); }
void* MallocRealloc(void* block, size_t size) { return std::realloc(block, size); }

constexpr pelorin::PreviousMemoryManager kHeap{&MallocGet, &MallocFree, &MallocRealloc};

void* Allocate(size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = pelorin::WipeGetMem(size, kHeap)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateNoThrow(size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void Release(void* p) noexcept { pelorin::WipeFreeMem(p, kHeap); }

size_t Offset(std::align_val_t alignment) {
  const size_t a = static_cast<size_t>(alignment);
  return a < kWipeHeaderSize ? kWipeHeaderSize : a;
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
  if (size == 0) size = 1;
  const size_t offset = Offset(alignment);
  for (;;) {
    void* block = nullptr;
    if (size <= SIZE_MAX - offset &&
        posix_memalign(&block, offset < sizeof(void*) ? sizeof(void*) : offset, size + offset) ==
            0) {
      uint8_t* p = static_cast<uint8_t*>(block) + offset;
      const pelorin::WipeHeader header{static_cast<uint64_t>(size) ^ pelorin::kWipeHeaderMask,
                                       static_cast<uint64_t>(size)};
      std::memcpy(p - kWipeHeaderSize, &header, sizeof(header));
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateAlignedNoThrow(size_t size, std::align_val_t alignment) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void ReleaseAligned(void* p, std::align_val_t alignment) noexcept {
  if (p == nullptr) return;
  const size_t offset = Offset(alignment);
  uint8_t* block = static_cast<uint8_t*>(p) - offset;
  if (pelorin::HasValidWipeHeader(p)) {
    pelorin::SecureFill(block, offset + pelorin::WipeBlockSize(p), pelorin::kFreedFill);
  }
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new(size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, alignment);
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t alignment) noexcept { ReleaseAligned(p, alignment); }
void operator delete[](void* p, std::align_val_t alignment) noexcept {
  ReleaseAligned(p, alignment);
}
void operator delete(void* p, size_t, std::align_val_t alignment) noexcept {
  ReleaseAligned(p, alignment);
}
void operator delete[](void* p, size_t, std::align_val_t alignment) noexcept {
  ReleaseAligned(p, alignment);
}
void operator delete(void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  ReleaseAligned(p, alignment);
}
void operator delete[](void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  ReleaseAligned(p, alignment);
}
