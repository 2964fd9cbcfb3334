#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace pelorin {

// A growable byte buffer for secrets (passwords, keys, decrypted content): every byte it gave
// up is wiped (SecureZero) when the buffer shrinks, moves to a larger block, is cleared or is
// destroyed. Copies are explicit (Clone) so secrets are not duplicated by accident.
class SecureBuffer {
 public:
  SecureBuffer() = default;
  explicit SecureBuffer(size_t size);  // zero-filled
  SecureBuffer(const void* data, size_t size);
  SecureBuffer(std::initializer_list<uint8_t> bytes);
  explicit SecureBuffer(std::string_view text);
  ~SecureBuffer();
  SecureBuffer(SecureBuffer&& other) noexcept;
  SecureBuffer& operator=(SecureBuffer&& other) noexcept;
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;

  SecureBuffer Clone() const;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }
  uint8_t* begin() { return data_; }
  uint8_t* end() { return data_ + size_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  std::span<uint8_t> span() { return {data_, size_}; }
  std::span<const uint8_t> span() const { return {data_, size_}; }
  // The bytes as text (UTF-8 secrets); the view lives as long as the buffer is unchanged.
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

  // New bytes are zero; bytes cut off are wiped.
  void resize(size_t size);
  void reserve(size_t capacity);
  void append(const void* data, size_t size);
  void push_back(uint8_t byte) { append(&byte, 1); }
  void assign(const void* data, size_t size);
  // Wipes and releases the memory.
  void clear();

  // Comparison whose time does not depend on where the contents differ.
  [[nodiscard]] bool EqualsConstantTime(std::span<const uint8_t> other) const;

 private:
  void Grow(size_t min_capacity);
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace pelorin
