/*
 * Converts packets to and from their wire form and turns a received packet into a value. On the
 * reading side ReadPacketFrom takes the fixed-size header, checks and decodes it, then lets
 * ReadPacketBody pull the body from the same source, guided by the kind. The two must run in that
 * order on one stream, and an exception on the way can leave the source in the middle of a packet.
 * PacketToVariant ends the path by consuming the packet. Nothing here keeps state between calls.
 */
#include "logclient/packet.h"

#include <algorithm>
#include <cstring>

#include "logclient/errors.h"

namespace pelorin {

namespace {

const char kFileTransferDisabled[] = "File transfer is disabled on receiving side.";

}  // namespace

// Kind 3, channel 1, sequence 0 and value 5 give the bytes 3, 1, 0, 0, 5, 0, 0, 0 and so the check
// byte 9.
uint8_t PacketCheckByte(const uint8_t* header_after_check) {
  unsigned sum = 0;
  for (size_t i = 0; i < kPacketHeaderSize - 1; ++i) {
    sum += header_after_check[i];
  }
  return static_cast<uint8_t>(sum);
}

void EncodePacketHeader(const TngPacketHeader& header, uint8_t out[kPacketHeaderSize]) {
  out[1] = header.kind;
  out[2] = static_cast<uint8_t>(header.channel);
  out[3] = static_cast<uint8_t>(header.channel >> 8);
  out[4] = header.seq;
  const auto length = static_cast<uint32_t>(header.length);
  for (int i = 0; i < 4; ++i) {
    out[5 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
  // Comes last because it sums the eight bytes stored above.
  out[0] = PacketCheckByte(out + 1);
}

std::optional<TngPacketHeader> DecodePacketHeader(const uint8_t in[kPacketHeaderSize]) {
  if (PacketCheckByte(in + 1) != in[0]) {
    return std::nullopt;
  }
  TngPacketHeader header;
  header.kind = in[1];
  header.channel = static_cast<uint16_t>(in[2] | (in[3] << 8));
  header.seq = in[4];
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<uint32_t>(in[5 + i]) << (8 * i);
  }
  header.length = static_cast<int32_t>(length);
  return header;
}

void ReadPacketBody(ByteSource& source, TngPacket& packet, const TngLimits& limits) {
  switch (packet.kind) {
    // The value already arrived in the header's length field, so reading on would eat the next
    // packet.
    case kPacketInteger:
      return;
    case kPacketVariant:
      packet.variant = ReadVariant(source, limits);
      return;
    case kPacketFile:
      throw EngError(kFileTransferDisabled);
    default:
      break;
  }
  // Tested before the cast to size_t, which would turn -1 into an enormous size.
  if (packet.length < 0) {
    throw EngError("Invalid packet: negative length " + std::to_string(packet.length) + ".");
  }
  const auto size = static_cast<size_t>(packet.length);
  if (size > limits.max_body) {
    throw EngError("Invalid packet: body of " + std::to_string(size) + " bytes.");
  }
  // Grow as the bytes arrive: a length the peer never backs with data costs no memory.
  constexpr size_t kChunk = size_t{1} << 20;
  packet.data.clear();
  size_t done = 0;
  // A body of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB.
  while (done < size) {
    const size_t n = std::min(kChunk, size - done);
    packet.data.resize(done + n);
    source.ReadExact(packet.data.data() + done, n);
    done += n;
  }
}

TngPacketPtr ReadPacketFrom(ByteSource& source, const TngLimits& limits) {
  uint8_t raw[kPacketHeaderSize];
  source.ReadExact(raw, sizeof(raw));
  const auto header = DecodePacketHeader(raw);
  if (!header) {
    throw EngError("Invalid packet: bad check byte.");
  }
  auto packet = std::make_unique<TngPacket>();
  packet->kind = header->kind;
  packet->channel = header->channel;
  packet->seq = header->seq;
  packet->length = header->length;
  ReadPacketBody(source, *packet, limits);
  return packet;
}

TVariant PacketToVariant(TngPacketPtr packet) {
  if (!packet) {
    throw EngError("Data packet can't be converted to variant (nil).");
  }
  switch (packet->kind) {
    case kPacketVariant:
      // The packet is owned here and freed on return, so its value can be moved out.
      return std::move(packet->variant);
    case kPacketInteger:
      return TVariant::Integer(packet->length);
    case kPacketFile:
      return TVariant::OleStr(packet->file_name);
    default:
      break;
  }
  if (packet->length == 0 || packet->data.empty()) {
    throw EngError("Data packet can't be converted to variant (" + std::to_string(packet->kind) +
                   ").");
  }
  return TVariant::ByteArray(packet->data);
}

}  // namespace pelorin
