#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelorin {

// A shared, writable mapping (mmap MAP_SHARED) of a file that other processes may make smaller
// while it is mapped. Touching a page past the file's new end raises SIGBUS, which would end the
// program; for a guarded mapping the fault is taken instead: the whole range becomes private
// zero-filled memory, the access goes on there, and Cut() turns true, so that the mapping's user
// can tell that its bytes are no longer shared and fail what it was doing. A SIGBUS anywhere
// else goes on to the handler that was in place before (by default it ends the program).
class GuardedMapping {
 public:
  // Maps the first `size` bytes of `fd`; nullptr (errno set) when it cannot be mapped.
  static std::unique_ptr<GuardedMapping> Map(int fd, size_t size);

  ~GuardedMapping();
  GuardedMapping(const GuardedMapping&) = delete;
  GuardedMapping& operator=(const GuardedMapping&) = delete;

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // True once an access found the file cut short under the mapping.
  [[nodiscard]] bool Cut() const;

 private:
  GuardedMapping(uint8_t* data, size_t size, int slot) : data_(data), size_(size), slot_(slot) {}
  uint8_t* data_;
  size_t size_;
  int slot_;  // the entry in the table the fault handler reads; -1 when the table was full
};

}  // namespace pelorin
