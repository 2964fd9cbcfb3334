#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// What a second instance of the program hands to the running first one over the instance socket:
// one request per connection, a window message with its two parameters, and for WM_COPYDATA the
// data block. A sent request is answered with the receiver's 64-bit result; a posted one is not.
enum class InstanceRequestKind : uint8_t {
  kSend = 1,        // a sent message: the sender waits for the reply
  kPost = 2,        // a posted message: no reply
  kForeground = 3,  // bring the receiver's active window to the front; replied with 0
};

inline constexpr uint32_t kInstanceCopyDataMessage = 0x004A;  // WM_COPYDATA
// The largest data block a request may carry.
inline constexpr size_t kMaxInstanceData = 1 << 20;
// The fixed header in front of the data block.
inline constexpr size_t kInstanceRequestHeaderSize = 36;

struct InstanceRequest {
  InstanceRequestKind kind = InstanceRequestKind::kSend;
  uint32_t msg = 0;
  int64_t wparam = 0;
  int64_t lparam = 0;
  uint32_t data_kind = 0;  // WM_COPYDATA: the block's kind
  std::string data;        // WM_COPYDATA: the block, ending with its NUL
};

// The messages a receiver accepts. Anything else is dropped unread.
struct InstanceMessageFilter {
  std::vector<uint32_t> messages;         // plain messages, without data
  std::vector<uint32_t> copy_data_kinds;  // WM_COPYDATA blocks of these kinds
};

std::string EncodeInstanceRequest(const InstanceRequest& request);

// The header read back: the request without its data, and how many data bytes follow. Nullopt for
// a header that is not ours, an unknown kind, a message outside the filter, or a data size that a
// plain message may not have or that is over the cap. `why` says which.
struct InstanceRequestHeader {
  InstanceRequest request;
  uint32_t data_size = 0;
};
std::optional<InstanceRequestHeader> DecodeInstanceRequestHeader(
    std::string_view header, const InstanceMessageFilter& filter, std::string* why = nullptr);
// A WM_COPYDATA block must hold at least its terminating NUL and end with it.
bool IsValidInstanceData(std::string_view data);

}  // namespace pelorin
