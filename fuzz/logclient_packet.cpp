// Feeds arbitrary bytes to the action-log client's packet and variant reader, as a hostile
// server would send them: packets are read one after the other until the bytes end or the
// reader refuses them. Every value it accepts must convert and serialise again, and reading
// that serialised form must give the same bytes once more. The same bytes offered a few at a
// time (as a connection's buffer holds them) must give the same packets and the same refusal.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "logclient/errors.h"
#include "logclient/packet.h"
#include "logclient/variant_codec.h"

namespace {

// Small caps keep every input fast; the logic is the same as with the real ones.
pelorin::TngLimits FuzzLimits() {
  pelorin::TngLimits limits;
  limits.max_body = 1 << 20;
  limits.max_decoded = 4 << 20;
  return limits;
}

void Touch(const pelorin::TVariant& value) {
  if (value.IsArray()) {
    const pelorin::TSafeArray& array = value.ArrayRef();
    for (size_t i = 0; i < array.ElementCount() && i < 4096; ++i) {
      Touch(array.GetFlat(i));
    }
    return;
  }
  try {
    (void)value.AsString();
    (void)value.AsInt64();
  } catch (const pelorin::EngError&) {
    // Not every value converts; refusing is fine, crashing is not.
  }
}

void CheckRoundTrip(const pelorin::TVariant& value) {
  pelorin::SecureBuffer first;
  pelorin::SendVariant(value, true, first);
  pelorin::MemoryByteSource source(first.span());
  const pelorin::TVariant again = pelorin::ReadVariant(source, pelorin::TngLimits{});
  if (source.Remaining() != 0) std::abort();
  pelorin::SecureBuffer second;
  pelorin::SendVariant(again, true, second);
  if (first.size() != second.size() || !first.EqualsConstantTime(second.span())) std::abort();
}

// Bytes in windows of a few at a time; running out fails like the memory source.
class WindowedSource final : public pelorin::ByteSource {
 public:
  WindowedSource(std::span<const uint8_t> bytes, size_t window) : bytes_(bytes), window_(window) {}
  void ReadExact(void* data, size_t size) override {
    if (size > bytes_.size() - position_) throw pelorin::EngError("Invalid packet: truncated.");
    if (size != 0) std::memcpy(data, bytes_.data() + position_, size);
    position_ += size;
  }
  std::span<const uint8_t> Available() override {
    return bytes_.subspan(position_, std::min(window_, bytes_.size() - position_));
  }
  void Consume(size_t size) override { position_ += size; }

 private:
  std::span<const uint8_t> bytes_;
  size_t window_;
  size_t position_ = 0;
};

// What the reader makes of the bytes: each packet's header and serialised content, then the
// message it stopped with (at the end of the bytes: "truncated").
std::vector<std::string> Outcome(pelorin::ByteSource& source) {
  const pelorin::TngLimits limits = FuzzLimits();
  std::vector<std::string> outcome;
  for (int i = 0; i < 64; ++i) {
    pelorin::TngPacketPtr packet;
    try {
      packet = pelorin::ReadPacketFrom(source, limits);
    } catch (const pelorin::EngError& e) {
      outcome.push_back(e.what());
      break;
    }
    pelorin::SecureBuffer bytes;
    if (packet->kind == pelorin::kPacketVariant) pelorin::SendVariant(packet->variant, true, bytes);
    const uint8_t header[] = {packet->kind, static_cast<uint8_t>(packet->channel), packet->seq,
                              static_cast<uint8_t>(packet->length)};
    std::string text(reinterpret_cast<const char*>(header), sizeof(header));
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    text.append(packet->data.begin(), packet->data.end());
    outcome.push_back(text);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    pelorin::MemoryByteSource whole({data, size});
    WindowedSource windows({data, size}, 7);
    if (Outcome(whole) != Outcome(windows)) std::abort();
  }
  const pelorin::TngLimits limits = FuzzLimits();
  pelorin::MemoryByteSource source({data, size});
  for (int i = 0; i < 64 && source.Remaining() > 0; ++i) {
    pelorin::TngPacketPtr packet;
    try {
      packet = pelorin::ReadPacketFrom(source, limits);
    } catch (const pelorin::EngError&) {
      break;
    }
    if (packet->kind == pelorin::kPacketVariant) {
      Touch(packet->variant);
      CheckRoundTrip(packet->variant);
    }
    try {
      Touch(pelorin::PacketToVariant(std::move(packet)));
    } catch (const pelorin::EngError&) {
    }
  }
  return 0;
}
