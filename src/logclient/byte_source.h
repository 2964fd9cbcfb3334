#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelorin {

// Where the packet and variant readers take their bytes from: a transport or a memory block.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads exactly `size` bytes or throws.
  virtual void ReadExact(void* data, size_t size) = 0;
  // Bytes already at hand (buffered), so that a reader of many small fields can take them
  // without a call for each; Consume(n) takes the first n of them.
  virtual std::span<const uint8_t> Available() { return {}; }
  virtual void Consume(size_t) {}
};

// A source over bytes in memory; running out raises EngError "Invalid packet: truncated.".
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  void ReadExact(void* data, size_t size) override;
  std::span<const uint8_t> Available() override { return bytes_.subspan(position_); }
  void Consume(size_t size) override { position_ += size; }
  size_t Remaining() const { return bytes_.size() - position_; }
  size_t Position() const { return position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace pelorin
