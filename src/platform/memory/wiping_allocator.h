#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "crypto/secure_wipe.h"

namespace pelorin {

// An allocator whose blocks are wiped before they are given back, for containers that hold
// decrypted values for a while (sort keys, for one): the values do not stay in freed memory,
// whether or not the program replaced the global operator new.
template <typename T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned types");
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    SecureZero(p, n * sizeof(T));
    ::operator delete(p);
  }

  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// A text whose every block is wiped when given back. Its short form lives inside the object
// itself: a container of them must wipe its own blocks too (WipingVector).
using WipingString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
template <typename T>
using WipingVector = std::vector<T, WipingAllocator<T>>;

}  // namespace pelorin
