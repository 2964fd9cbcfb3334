// Feeds arbitrary bytes to the action-log client's packet and variant reader, as a hostile
// server would send them: packets are read one after the other until the bytes end or the
// reader refuses them. Every value it accepts must convert and serialise again, and reading
// that serialised form must give the same bytes once more.
#include <cstdint>
#include <cstdlib>
#include <exception>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
