#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/memory/secure_buffer.h"

struct z_stream_s;  // zlib's stream state

namespace pelorin {

class TStream;

// A piece of deflate data made by TAttachmentCompressor (the bytes from 2 to DataEnd of a
// result), with the Adler-32 and the number of the plain bytes it stands for.
struct TJoinPart {
  const uint8_t* Data;
  size_t Size;
  uint32_t Adler;
  uint64_t PlainBytes;
};
// Receives the bytes of a joined zlib stream piece by piece, with the plain bytes they stand for.
using TCompressedSink = std::function<void(const uint8_t* data, size_t size, int64_t plainBytes)>;

// Makes one zlib stream of `prefix` (compressed here) followed by the plain bytes of the parts,
// without compressing the parts again: a zlib header, the prefix's deflate data, the parts, an
// empty final block and the check value combined from the pieces'.
void JoinCompressed(std::span<const uint8_t> prefix, std::span<const TJoinPart> parts,
                    const TCompressedSink& sink);

// Compresses the small contents that attachments keep in memory, one after another. zlib's
// state (a window and hash table fitted to the content's size) is kept between contents and
// reset for each, so that attaching many small files does not set up and wipe a new one every
// time; its memory holds clear text and is wiped when released. The output and input buffers
// are kept the same way (grown as needed, the used bytes wiped after each content).
//
// A result is a complete zlib stream (default level) of the bytes, ended by a full flush, an
// empty final block and the check value: everything from byte 2 up to DataEnd is a piece of
// deflate data that depends on nothing before it.
class TAttachmentCompressor {
 public:
  struct Result {
    SecureBuffer Stream;
    uint32_t DataEnd = 0;
    uint32_t Adler = 1;  // Adler-32 of the bytes
  };
  using TPieceEvent = std::function<void(size_t bytes)>;

  TAttachmentCompressor();
  ~TAttachmentCompressor();
  TAttachmentCompressor(const TAttachmentCompressor&) = delete;
  TAttachmentCompressor& operator=(const TAttachmentCompressor&) = delete;

  // The zlib stream of the `prefixSize` bytes at prefix followed by `size` bytes read from
  // source; `onPiece` (when set) is told the size of every piece taken from source.
  Result Compress(const void* prefix, size_t prefixSize, TStream& source, uint32_t size,
                  const TPieceEvent& onPiece);

  // The bytes of deflate data JoinCompressed makes of `prefix` (behind the zlib header), from
  // a kept state. The last prefix and its figure are remembered: attachments added together
  // often have the same header.
  size_t JoinedPrefixSize(std::span<const uint8_t> prefix);

  // Wipes and frees every kept state.
  void Release();

 private:
  struct State;
  // The kept state for that window, reset (made on first use).
  z_stream_s& StateFor(int windowBits);
  std::array<std::unique_ptr<State>, 16> states_;  // by window bits
  SecureBuffer out_;                               // zlib's output, copied into each result
  SecureBuffer piece_;                             // the bytes read from a source
  SecureBuffer lastPrefix_;
  size_t lastPrefixSize_ = 0;
};

}  // namespace pelorin
