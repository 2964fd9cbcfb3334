#pragma once

// For a test program of its own: replaces the global operator new and delete with ones over
// malloc and free that, while a test watches, look through every block freed for a mark, so
// that a test sees which values are left in freed memory without reading freed memory. It
// defines the replacements: include it in one source file of the program only, and let no other
// test share the program.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

namespace pelorin::testing {

class FreedBlocksWatch {
 public:
  // From here on counts the freed blocks that hold `mark` (a text that outlives the watch).
  static void Start(std::string_view mark) {
    mark_ = mark;
    found_ = 0;
    watching_ = true;
  }
  // Ends the watch: the blocks freed since Start that held the mark.
  static int Stop() {
    watching_ = false;
    return found_.load();
  }
  static void Check(void* p) noexcept {
    if (p == nullptr || !watching_.load()) return;
    const std::string_view bytes(static_cast<const char*>(p), malloc_usable_size(p));
    if (bytes.find(mark_) != std::string_view::npos) ++found_;
  }

 private:
  static inline std::string_view mark_;
  static inline std::atomic<bool> watching_{false};
  static inline std::atomic<int> found_{0};
};

}  // namespace pelorin::testing

namespace pelorin::testing::freed_blocks {

inline void* Allocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

inline void Release(void* p) noexcept {
  FreedBlocksWatch::Check(p);
  std::free(p);
}

}  // namespace pelorin::testing::freed_blocks

void* operator new(size_t size) { return pelorin::testing::freed_blocks::Allocate(size); }
void* operator new[](size_t size) { return pelorin::testing::freed_blocks::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { pelorin::testing::freed_blocks::Release(p); }
void operator delete[](void* p) noexcept { pelorin::testing::freed_blocks::Release(p); }
void operator delete(void* p, size_t) noexcept { pelorin::testing::freed_blocks::Release(p); }
void operator delete[](void* p, size_t) noexcept { pelorin::testing::freed_blocks::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept {
  pelorin::testing::freed_blocks::Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  pelorin::testing::freed_blocks::Release(p);
}
