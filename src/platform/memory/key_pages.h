#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace pelorin {

// Memory for keys that live long (the in-memory protection key): pages of their own, left out
// of core dumps (MADV_DONTDUMP) and locked in RAM so they are never swapped out (mlock) where
// the limit of locked memory allows. Both are best effort: a refusal is no failure, the pages
// are then used as they are. The bytes are zero at first and wiped when the pages go. A child
// made by fork keeps a copy (it may go on using the engine).
class KeyPages {
 public:
  // At least `size` bytes, a whole number of pages; throws std::bad_alloc without memory.
  explicit KeyPages(size_t size);
  ~KeyPages();
  KeyPages(const KeyPages&) = delete;
  KeyPages& operator=(const KeyPages&) = delete;

  void* data() const { return data_; }
  size_t size() const { return size_; }
  // What the system granted.
  bool ExcludedFromDumps() const { return excluded_; }
  bool Locked() const { return locked_; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
  bool excluded_ = false;
  bool locked_ = false;
};

// One object of type T made in key pages of its own, destroyed before the pages are wiped.
template <typename T>
class InKeyPages {
 public:
  template <typename... Args>
  explicit InKeyPages(Args&&... args) : pages_(sizeof(T)) {
    static_assert(alignof(T) <= 4096, "pages are aligned to the page size");
    object_ = ::new (pages_.data()) T(std::forward<Args>(args)...);
  }
  ~InKeyPages() { object_->~T(); }
  InKeyPages(const InKeyPages&) = delete;
  InKeyPages& operator=(const InKeyPages&) = delete;

  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }
  T* get() const { return object_; }
  const KeyPages& Pages() const { return pages_; }

 private:
  KeyPages pages_;
  T* object_ = nullptr;
};

}  // namespace pelorin
