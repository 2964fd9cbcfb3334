#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace pelorin {

// Values parsed in place from bytes a container holds in memory (TCryptStream::DirectBytes), in
// the container's layout: fixed-size values in memory order, strings as a u32 length and the
// bytes. Each read answers false, having taken nothing, when its value runs past the end; the
// caller then reads the whole run value by value from the container instead, and takes the
// run (Used bytes) only when every value was there.
class TDirectValues {
 public:
  explicit TDirectValues(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  template <typename T>
  [[nodiscard]] bool Value(T& value) {
    if (sizeof(T) > bytes_.size() - used_) {
      return false;
    }
    std::memcpy(&value, bytes_.data() + used_, sizeof(T));
    used_ += sizeof(T);
    return true;
  }
  // The text points into the bytes: valid while they are.
  [[nodiscard]] bool String(std::string_view& text) {
    const size_t left = bytes_.size() - used_;
    uint32_t length = 0;
    if (left < sizeof(length)) {
      return false;
    }
    std::memcpy(&length, bytes_.data() + used_, sizeof(length));
    if (length > left - sizeof(length)) {
      return false;
    }
    text = std::string_view(reinterpret_cast<const char*>(bytes_.data() + used_ + sizeof(length)),
                            length);
    used_ += sizeof(length) + length;
    return true;
  }

  size_t Used() const { return used_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t used_ = 0;
};

// Replaces the content of `into` (an empty text only empties it: nothing is copied).
inline void AssignText(std::string& into, std::string_view text) {
  if (text.empty()) {
    into.clear();
  } else {
    into.assign(text);
  }
}

}  // namespace pelorin
