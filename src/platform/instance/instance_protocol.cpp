/*
 * Turns an instance request into bytes and checks a received header against the receiver's filter.
 * The encoder writes a 36-byte header followed by the data block; the decoder sees the header
 * alone and reports how many data bytes are still to be read. The caller thus learns of a refusal
 * or an excessive size before it reads or allocates the block, and checks the block's ending
 * afterwards.
 */
#include "platform/instance/instance_protocol.h"

#include <algorithm>
#include <cstring>

namespace pelorin {

namespace {

// Written low byte first, so the bytes on the wire read P, L, I, 1 in that order.
constexpr uint32_t kMagic = 0x31494c50;  // "PLI1"

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}
void PutI64(std::string& out, int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
}
uint32_t GetU32(std::string_view in, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[at + i]);
  return value;
}
int64_t GetI64(std::string_view in, size_t at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[at + i]);
  return static_cast<int64_t>(value);
}

bool Listed(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Returning nullopt_t lets the decoder set the reason and leave with an empty optional in one
// statement.
std::nullopt_t Reject(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return std::nullopt;
}

}  // namespace

std::string EncodeInstanceRequest(const InstanceRequest& request) {
  std::string out;
  out.reserve(kInstanceRequestHeaderSize + request.data.size());
  // The order and widths fix the decoder's offsets: 4 + 4 + 4 + 8 + 8 + 4 + 4 = 36 bytes, with the
  // data size at 32.
  PutU32(out, kMagic);
  PutU32(out, static_cast<uint32_t>(request.kind));
  PutU32(out, request.msg);
  PutI64(out, request.wparam);
  PutI64(out, request.lparam);
  PutU32(out, request.data_kind);
  PutU32(out, static_cast<uint32_t>(request.data.size()));
  out += request.data;
  return out;
}

std::optional<InstanceRequestHeader> DecodeInstanceRequestHeader(
    std::string_view header, const InstanceMessageFilter& filter, std::string* why) {
  if (header.size() != kInstanceRequestHeaderSize || GetU32(header, 0) != kMagic) {
    return Reject(why, "not an instance request");
  }
  InstanceRequestHeader decoded;
  InstanceRequest& request = decoded.request;
  const uint32_t kind = GetU32(header, 4);
  // Checked on the raw number, before the cast, so that `kind` holds one of the three enumerators.
  if (kind < 1 || kind > 3) return Reject(why, "unknown request kind");
  request.kind = static_cast<InstanceRequestKind>(kind);
  request.msg = GetU32(header, 8);
  request.wparam = GetI64(header, 12);
  request.lparam = GetI64(header, 20);
  request.data_kind = GetU32(header, 28);
  decoded.data_size = GetU32(header, 32);
  if (request.kind == InstanceRequestKind::kForeground) {
    if (request.msg != 0 || decoded.data_size != 0) return Reject(why, "foreground with data");
    return decoded;
  }
  if (request.msg == kInstanceCopyDataMessage) {
    // The block is read back while the sender waits, so it can only be sent.
    if (request.kind != InstanceRequestKind::kSend) return Reject(why, "posted data block");
    if (!Listed(filter.copy_data_kinds, request.data_kind)) return Reject(why, "unlisted data");
    // Exactly kMaxInstanceData bytes still pass; 0 does not, as the block needs at least its NUL.
    if (decoded.data_size == 0 || decoded.data_size > kMaxInstanceData) {
      return Reject(why, "data block size");
    }
    return decoded;
  }
  if (!Listed(filter.messages, request.msg)) return Reject(why, "unlisted message");
  if (decoded.data_size != 0 || request.data_kind != 0) return Reject(why, "message with data");
  return decoded;
}

// The empty test has to come first, since back() on an empty view is undefined.
bool IsValidInstanceData(std::string_view data) { return !data.empty() && data.back() == '\0'; }

}  // namespace pelorin
