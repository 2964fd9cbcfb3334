/*
 * Deflates small contents into streams whose data can later be set behind another prefix without
 * being compressed again. Compress ends its data with a full flush, so the bytes from 2 to DataEnd
 * stand alone and serve as a TJoinPart. JoinCompressed then compresses only the new prefix and
 * strings the pieces together. JoinedPrefixSize tells beforehand how many bytes that prefix will
 * take, which holds only while both use the same parameters. The kept states and buffers serve one
 * call at a time.
 */
#include "database/attachments/attachment_compressor.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "crypto/exception.h"
#include "crypto/secure_wipe.h"
#include "database/streams/stream.h"
#include "database/streams/zlib_wiping_memory.h"

namespace pelorin {

namespace {

[[noreturn]] void Fail(int code) {
  throw Exception(std::string("Compression failed: ") + ZlibErrorText(code));
}

constexpr size_t kPiece = 65536;

// The smallest window that covers the bytes, from 512 bytes (9) to 32 KiB (15): 20 bytes give 9,
// 5004 give 13 because 4096 is too small, and sizes above 32768 stay at 15. The result also picks
// the slot in states_.
int WindowBitsFor(size_t bytes) {
  int windowBits = 9;
  while (windowBits < MAX_WBITS && (size_t{1} << windowBits) < bytes) ++windowBits;
  return windowBits;
}

// A window of the content's size compresses it as well as the default one; the hash table
// follows the window.
int MemLevelFor(int windowBits) { return std::clamp(windowBits - 7, 2, 8); }

void StoreBigEndian(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

}  // namespace

void JoinCompressed(std::span<const uint8_t> prefix, std::span<const TJoinPart> parts,
                    const TCompressedSink& sink) {
  z_stream z{};
  z.zalloc = ZlibWipingAlloc;
  z.zfree = ZlibWipingFree;
  const int windowBits = WindowBitsFor(prefix.size());
  int rc = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, MemLevelFor(windowBits),
                        Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) Fail(rc);
  SecureBuffer out(deflateBound(&z, static_cast<uLong>(prefix.size())) + 16);
  z.next_in = const_cast<Bytef*>(prefix.data());
  z.avail_in = static_cast<uInt>(prefix.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The full flush ends the data on a byte boundary and clears zlib's history, so the next part
  // can follow directly and does not refer back into the prefix.
  rc = deflate(&z, Z_FULL_FLUSH);
  // A full output buffer may mean that the flush was cut short, so avail_out must not reach 0 even
  // when zlib reports no error.
  const bool complete = (rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_in == 0 && z.avail_out != 0;
  const size_t made = out.size() - z.avail_out;
  deflateEnd(&z);
  if (!complete) Fail(rc);

  // The zlib stream's own header (32 KiB window: wide enough for every piece), then the pieces.
  static constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};
  sink(kZlibHeader, sizeof kZlibHeader, 0);
  // The first two bytes are the header zlib wrote for the prefix's small window; they give way to
  // the one just sent.
  sink(out.data() + 2, made - 2, static_cast<int64_t>(prefix.size()));
  uLong adler = adler32(1, prefix.data(), static_cast<uInt>(prefix.size()));
  for (const TJoinPart& part : parts) {
    sink(part.Data, part.Size, static_cast<int64_t>(part.PlainBytes));
    // Combining needs the plain length of the part being added, so a wrong PlainBytes spoils the
    // check value of the whole stream.
    adler = adler32_combine(adler, part.Adler, static_cast<z_off_t>(part.PlainBytes));
  }
  // An empty final block, then the check value (big-endian).
  uint8_t tail[6] = {0x03, 0x00};
  // 03 00 is a final block with fixed codes that holds nothing but its end mark; the other four
  // bytes take the check value.
  StoreBigEndian(static_cast<uint32_t>(adler), tail + 2);
  sink(tail, sizeof tail, 0);
}

// zlib's inner state points back to this z_stream, so it must not move: copying is off and the
// states live on the heap.
struct TAttachmentCompressor::State {
  z_stream z{};
  explicit State(int windowBits) {
    z.zalloc = ZlibWipingAlloc;
    z.zfree = ZlibWipingFree;
    z.opaque = Z_NULL;
    const int rc = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits,
                                MemLevelFor(windowBits), Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) Fail(rc);
  }
  ~State() { deflateEnd(&z); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

TAttachmentCompressor::TAttachmentCompressor() = default;
TAttachmentCompressor::~TAttachmentCompressor() = default;

void TAttachmentCompressor::Release() {
  for (auto& state : states_) state.reset();
  out_.clear();
  piece_.clear();
  lastPrefix_.clear();
  lastPrefixSize_ = 0;
}

// A reset keeps zlib's memory and parameters and drops only the history. The reference holds until
// Release, but the next call for the same window starts that stream over.
z_stream& TAttachmentCompressor::StateFor(int windowBits) {
  auto& slot = states_[static_cast<size_t>(windowBits)];
  if (slot == nullptr) {
    slot = std::make_unique<State>(windowBits);
  } else {
    const int rc = deflateReset(&slot->z);
    if (rc != Z_OK) Fail(rc);
  }
  return slot->z;
}

size_t TAttachmentCompressor::JoinedPrefixSize(std::span<const uint8_t> prefix) {
  if (lastPrefixSize_ != 0 && lastPrefix_.EqualsConstantTime(prefix)) return lastPrefixSize_;
  // The same parameters as JoinCompressed: a reset state makes the same bytes as a fresh one.
  z_stream& z = StateFor(WindowBitsFor(prefix.size()));
  const size_t room = deflateBound(&z, static_cast<uLong>(prefix.size())) + 16;
  if (out_.size() < room) out_.resize(room);
  z.next_in = const_cast<Bytef*>(prefix.data());
  z.avail_in = static_cast<uInt>(prefix.size());
  z.next_out = out_.data();
  z.avail_out = static_cast<uInt>(room);
  const int rc = deflate(&z, Z_FULL_FLUSH);
  z.next_in = Z_NULL;
  const size_t made = room - z.avail_out;
  // Wiped ahead of the check, so that a failure leaves no bytes behind either; only the size is
  // wanted.
  SecureZero(out_.data(), made);
  if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_in != 0 || z.avail_out == 0) Fail(rc);
  lastPrefix_.assign(prefix.data(), prefix.size());
  lastPrefixSize_ = made - 2;
  return lastPrefixSize_;
}

TAttachmentCompressor::Result TAttachmentCompressor::Compress(const void* prefix, size_t prefixSize,
                                                              TStream& source, uint32_t size,
                                                              const TPieceEvent& onPiece) {
  const size_t total = prefixSize + size;
  z_stream& z = StateFor(WindowBitsFor(total));

  // Room for everything at once: zlib's bound for the bytes, the flush marker and the tail.
  const size_t room = deflateBound(&z, static_cast<uLong>(total)) + 16;
  if (out_.size() < room) out_.resize(room);
  z.next_out = out_.data();
  z.avail_out = static_cast<uInt>(room);
  // The clear bytes left in the kept buffers go when this content is done, however it ends.
  size_t pieceUsed = 0;
  struct WipeUsed {
    SecureBuffer& out;
    SecureBuffer& piece;
    size_t& pieceUsed;
    z_stream& z;
    size_t room;
    ~WipeUsed() {
      SecureZero(out.data(), room - z.avail_out);
      SecureZero(piece.data(), pieceUsed);
    }
  } wipeUsed{out_, piece_, pieceUsed, z, room};
  // next_out is left alone between calls, so prefix, pieces and flush land one behind the other in
  // out_.
  auto deflateAll = [&](const void* data, size_t count, int flush) {
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(count);
    const int rc = deflate(&z, flush);
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_in != 0 || z.avail_out == 0) Fail(rc);
  };
  if (prefixSize > 0) deflateAll(prefix, prefixSize, Z_NO_FLUSH);
  const size_t pieceRoom = std::min<size_t>(size, kPiece);
  if (piece_.size() < pieceRoom) piece_.resize(pieceRoom);
  for (uint64_t left = size; left > 0;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(left, kPiece));
    // Raised before the read, so that a read that fails halfway is wiped too.
    pieceUsed = std::max(pieceUsed, n);
    source.ReadBuffer(piece_.data(), n);
    deflateAll(piece_.data(), n, Z_NO_FLUSH);
    left -= n;
    if (onPiece) onPiece(n);
  }
  deflateAll(nullptr, 0, Z_FULL_FLUSH);
  z.next_in = Z_NULL;
  const uLong adler = z.adler;  // zlib's running check value of everything taken

  Result result;
  // DataEnd counts the two header bytes: a value of 1002 means 1000 bytes to join.
  result.DataEnd = static_cast<uint32_t>(room - z.avail_out);
  result.Adler = static_cast<uint32_t>(adler);
  // The end of the stream as zlib would finish it after the flush: an empty final block, then
  // the check value (big-endian).
  uint8_t tail[6] = {0x03, 0x00};
  StoreBigEndian(static_cast<uint32_t>(adler), tail + 2);
  result.Stream.reserve(result.DataEnd + sizeof tail);
  result.Stream.assign(out_.data(), result.DataEnd);
  result.Stream.append(tail, sizeof tail);
  return result;
}

}  // namespace pelorin
