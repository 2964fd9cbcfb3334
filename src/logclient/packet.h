#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logclient/byte_source.h"
#include "logclient/variant.h"
#include "logclient/variant_codec.h"

namespace pelorin {

// Packet kinds. A receiver treats every kind but 2, 3 and 4 as data.
inline constexpr uint8_t kPacketData = 1;
inline constexpr uint8_t kPacketFile = 2;
inline constexpr uint8_t kPacketInteger = 3;
inline constexpr uint8_t kPacketVariant = 4;
// The length field of a variant packet; the body is read by its own structure.
inline constexpr int32_t kVariantPacketLength = 16;
inline constexpr size_t kPacketHeaderSize = 9;

// The 9-byte header: check byte (sum of the 8 bytes after it, modulo 256), kind, channel (u16),
// sequence number, length (i32), all little-endian.
struct TngPacketHeader {
  uint8_t kind = kPacketData;
  uint16_t channel = 0;
  uint8_t seq = 0;
  // Data: body length; file: file size; integer: the value; variant: 16.
  int32_t length = 0;
};

void EncodePacketHeader(const TngPacketHeader& header, uint8_t out[kPacketHeaderSize]);
uint8_t PacketCheckByte(const uint8_t* header_after_check);
// Nothing when the check byte does not match.
std::optional<TngPacketHeader> DecodePacketHeader(const uint8_t in[kPacketHeaderSize]);

// One packet in memory.
struct TngPacket {
  uint8_t kind = kPacketData;
  uint16_t channel = 0;
  uint8_t seq = 0;
  int32_t length = 0;
  std::vector<uint8_t> data;  // data packets (every kind but 2, 3, 4): the body
  std::string file_name;      // file packets: the local file the body was stored in
  TVariant variant;           // variant packets

  TngPacketHeader Header() const { return {kind, channel, seq, length}; }
};
using TngPacketPtr = std::unique_ptr<TngPacket>;

// Reads the body of a packet whose header is in `packet`: nothing for kind 3, the variant for
// kind 4, `length` bytes for data (a negative or oversized length raises EngError). Kind 2 is
// refused with "File transfer is disabled on receiving side."; receiving files is the
// multiplexer's business.
void ReadPacketBody(ByteSource& source, TngPacket& packet, const TngLimits& limits);

// Reads one whole packet (header and body). A bad check byte raises EngError.
TngPacketPtr ReadPacketFrom(ByteSource& source, const TngLimits& limits);

// The value a reply packet carries: the variant (kind 4), the integer (3), the local file name
// (2), or the body as a byte array indexed from 0 (any other kind). Raises EngError "Data packet
// can't be converted to variant (%s)." for no packet ("nil") or a data packet without bytes (its
// kind in decimal).
TVariant PacketToVariant(TngPacketPtr packet);

}  // namespace pelorin
