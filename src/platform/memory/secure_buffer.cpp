/*
 * Keeps the bytes in one heap block whose ownership passes between buffers by move. The
 * constructors and assign fill it through resize and append, which obtain room from Grow, the one
 * place that allocates. Grow and resize keep the bytes between size_ and capacity_ zero, and a
 * block is wiped over its full capacity before it is freed.
 */
#include "platform/memory/secure_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#include "crypto/secure_wipe.h"

namespace pelorin {

SecureBuffer::SecureBuffer(size_t size) { resize(size); }

SecureBuffer::SecureBuffer(const void* data, size_t size) { assign(data, size); }

SecureBuffer::SecureBuffer(std::initializer_list<uint8_t> bytes) {
  assign(bytes.begin(), bytes.size());
}

SecureBuffer::SecureBuffer(std::string_view text) { assign(text.data(), text.size()); }

SecureBuffer::~SecureBuffer() { clear(); }

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
  // The old block is wiped first, so without this check moving a buffer onto itself would destroy
  // its contents.
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

SecureBuffer SecureBuffer::Clone() const { return SecureBuffer(data_, size_); }

void SecureBuffer::Grow(size_t min_capacity) {
  if (min_capacity <= capacity_) return;
  // Doubles from at least 16: an empty buffer that needs 40 bytes goes 16, 32, 64. Past half of
  // SIZE_MAX it takes the exact need, since doubling would overflow.
  size_t capacity = capacity_ < 16 ? 16 : capacity_;
  while (capacity < min_capacity) capacity = capacity > SIZE_MAX / 2 ? min_capacity : capacity * 2;
  auto* fresh = static_cast<uint8_t*>(::operator new(capacity));
  if (size_ > 0) std::memcpy(fresh, data_, size_);
  std::memset(fresh + size_, 0, capacity - size_);
  if (data_) {
    SecureZero(data_, capacity_);
    ::operator delete(data_);
  }
  data_ = fresh;
  capacity_ = capacity;
}

void SecureBuffer::resize(size_t size) {
  if (size < size_) {
    // The block and its capacity stay; only the cut tail is wiped.
    SecureZero(data_ + size, size_ - size);
  } else if (size > size_) {
    Grow(size);
    std::memset(data_ + size_, 0, size - size_);
  }
  size_ = size;
}

void SecureBuffer::reserve(size_t capacity) { Grow(capacity); }

void SecureBuffer::append(const void* data, size_t size) {
  if (size == 0) return;
  // `data` may point into this buffer; copy through a position, not a pointer, after growing.
  const auto* source = static_cast<const uint8_t*>(data);
  const bool inside = data_ && source >= data_ && source < data_ + capacity_;
  const size_t offset = inside ? static_cast<size_t>(source - data_) : 0;
  Grow(size_ + size);
  std::memmove(data_ + size_, inside ? data_ + offset : source, size);
  size_ += size;
}

void SecureBuffer::assign(const void* data, size_t size) {
  if (size == 0) {
    resize(0);
    return;
  }
  if (data_ && static_cast<const uint8_t*>(data) >= data_ &&
      static_cast<const uint8_t*>(data) < data_ + capacity_) {
    // resize(0) would wipe the source bytes, so they are copied out before the move clears this
    // buffer's old block.
    SecureBuffer copy(data, size);
    *this = std::move(copy);
    return;
  }
  resize(0);
  append(data, size);
}

void SecureBuffer::clear() {
  if (data_) {
    SecureZero(data_, capacity_);
    ::operator delete(data_);
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool SecureBuffer::EqualsConstantTime(std::span<const uint8_t> other) const {
  if (other.size() != size_) return false;
  uint8_t difference = 0;
  // One differing bit leaves difference non-zero, and the loop still runs to the end. Unequal
  // sizes return early, so the length does affect the time.
  for (size_t i = 0; i < size_; ++i) difference |= static_cast<uint8_t>(data_[i] ^ other[i]);
  return difference == 0;
}

}  // namespace pelorin
