#include "database/attachments/attachment_compressor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "crypto/exception.h"
#include "crypto/secure_wipe.h"
#include "database/streams/libdeflate_objects.h"
#include "database/streams/stream.h"
#include "database/streams/zlib_wiping_memory.h"

namespace pelorin {

namespace {

[[noreturn]] void Fail(int code) {
  throw Exception(std::string("Compression failed: ") + ZlibErrorText(code));
}

constexpr size_t kPiece = 65536;

int WindowBitsFor(size_t bytes) {
  int windowBits = 9;
  while (windowBits < MAX_WBITS && (size_t{1} << windowBits) < bytes) ++windowBits;
  return windowBits;
}

// A window of the content's size compresses it as well as the default one; the hash table
// follows the window.
int MemLevelFor(int windowBits) { return std::clamp(windowBits - 7, 2, 8); }

// libdeflate's level for a content of that size: the fastest one whose output is about as small
// as zlib's default level makes it (within 3 % on text, binaries and generated text; a short
// content has few earlier bytes to search, so a deeper search finds little more).
int WholeLevelFor(size_t bytes) {
  if (bytes <= 1024) return 1;
  if (bytes <= 4096) return 4;
  return 6;
}
constexpr int kWholeLevels = 7;  // levels 0..6

// The end of a joinable piece as zlib's full flush makes it (an empty stored block: its header
// bits, the rest of the byte, its two lengths), then an empty final block, in a byte of its own
// before them when the stored block's header does not fit behind the last block.
constexpr uint8_t kEnding[] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00};
constexpr size_t kFinalBlockSize = 2;

// What a piece of libdeflate's is decoded with once before it is taken, to check it and to learn
// where its block ends: the next block's three header bits are read in the zero bits left in the
// piece's last byte when at least three are left, else in the next byte. These bytes end the
// stream either way, each with its own output and length:
// - header in the spare bits: a stored block of 0x00F8 bytes (lengths F8 00, 07 FF), then the
//   final block;
// - header in byte 0 (0xF8: its low three bits are zero): the rest of that byte skipped, a
//   stored block of 0x0700 bytes (lengths 00 07, FF F8), then the final block.
constexpr size_t kShortStored = 0x00F8;
constexpr size_t kLongStored = 0x0700;
constexpr size_t kShortCheckTail = 4 + kShortStored + kFinalBlockSize;
constexpr size_t kLongCheckTail = 5 + kLongStored + kFinalBlockSize;
using TCheckTail = std::array<uint8_t, kLongCheckTail>;
constexpr TCheckTail MakeCheckTail() {
  TCheckTail tail{};
  tail[0] = 0xF8;
  tail[2] = 0x07;
  tail[3] = 0xFF;
  tail[4] = 0xF8;
  tail[kShortCheckTail - kFinalBlockSize] = 0x03;
  tail[kLongCheckTail - kFinalBlockSize] = 0x03;
  return tail;
}
constexpr TCheckTail kCheckTail = MakeCheckTail();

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
  rc = deflate(&z, Z_FULL_FLUSH);
  const bool complete = (rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_in == 0 && z.avail_out != 0;
  const size_t made = out.size() - z.avail_out;
  deflateEnd(&z);
  if (!complete) Fail(rc);

  // The zlib stream's own header (32 KiB window: wide enough for every piece), then the pieces.
  static constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};
  sink(kZlibHeader, sizeof kZlibHeader, 0);
  sink(out.data() + 2, made - 2, static_cast<int64_t>(prefix.size()));
  uLong adler = adler32(1, prefix.data(), static_cast<uInt>(prefix.size()));
  for (const TJoinPart& part : parts) {
    sink(part.Data, part.Size, static_cast<int64_t>(part.PlainBytes));
    adler = adler32_combine(adler, part.Adler, static_cast<z_off_t>(part.PlainBytes));
  }
  // An empty final block, then the check value (big-endian).
  uint8_t tail[6] = {0x03, 0x00};
  StoreBigEndian(static_cast<uint32_t>(adler), tail + 2);
  sink(tail, sizeof tail, 0);
}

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

struct TAttachmentCompressor::Whole {
  std::array<UniqueLibdeflateCompressor, kWholeLevels> compressors;  // by level
  UniqueLibdeflateDecompressor decompressor = NewLibdeflateDecompressor();

  libdeflate_compressor* CompressorFor(int level) {
    auto& slot = compressors[static_cast<size_t>(level)];
    if (slot == nullptr) slot = NewLibdeflateCompressor(level);
    return slot.get();
  }
};

TAttachmentCompressor::TAttachmentCompressor() = default;
TAttachmentCompressor::~TAttachmentCompressor() = default;

void TAttachmentCompressor::Release() {
  for (auto& state : states_) state.reset();
  whole_.reset();
  out_.clear();
  piece_.clear();
  check_.clear();
  lastPrefix_.clear();
  lastPrefixSize_ = 0;
}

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
  SecureZero(out_.data(), made);
  if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_in != 0 || z.avail_out == 0) Fail(rc);
  lastPrefix_.assign(prefix.data(), prefix.size());
  lastPrefixSize_ = made - 2;
  return lastPrefixSize_;
}

size_t TAttachmentCompressor::DeflateWhole(size_t content, size_t total, size_t& used,
                                           size_t& checked) {
  if (whole_ == nullptr) whole_ = std::make_unique<Whole>();
  libdeflate_compressor* compressor = whole_->CompressorFor(WholeLevelFor(content));
  const size_t bound = libdeflate_deflate_compress_bound(compressor, total);
  const size_t room = 2 + bound + kCheckTail.size();
  if (out_.size() < room) out_.resize(room);
  // The zlib header of a stream with a 32 KiB window at the default level: what the piece is
  // joined behind too.
  out_.data()[0] = 0x78;
  out_.data()[1] = 0x9C;
  uint8_t* const data = out_.data() + 2;
  const size_t made = libdeflate_deflate_compress(compressor, piece_.data(), total, data, bound);
  used = 2 + made;
  if (made == 0) return 0;
  // Up to kWholeContentLimit libdeflate makes one block, the final one: its first bit says so
  // and is cleared, as more blocks follow in a joined stream.
  data[0] &= 0xFE;
  std::memcpy(data + made, kCheckTail.data(), kCheckTail.size());
  used = 2 + made + kCheckTail.size();
  const size_t longest = total + kLongStored;
  if (check_.size() < longest) check_.resize(longest);
  checked = std::max(checked, longest);
  size_t in = 0;
  size_t out = 0;
  const libdeflate_result rc =
      libdeflate_deflate_decompress_ex(whole_->decompressor.get(), data, made + kCheckTail.size(),
                                       check_.data(), longest, &in, &out);
  const bool spareBits = in == made + kShortCheckTail && out == total + kShortStored;
  const bool ownByte = in == made + kLongCheckTail && out == total + kLongStored;
  if (rc != LIBDEFLATE_SUCCESS || !(spareBits || ownByte) ||
      std::memcmp(check_.data(), piece_.data(), total) != 0) {
    return 0;
  }
  const size_t own = ownByte ? 1 : 0;
  std::memcpy(data + made, kEnding + 1 - own, sizeof kEnding - 1 + own);
  return 2 + made + sizeof kEnding - 1 + own - kFinalBlockSize;
}

TAttachmentCompressor::Result TAttachmentCompressor::Compress(const void* prefix, size_t prefixSize,
                                                              TStream& source, uint32_t size,
                                                              const TPieceEvent& onPiece) {
  const size_t total = prefixSize + size;
  // The clear bytes left in the kept buffers go when this content is done, however it ends.
  size_t outUsed = 0;
  size_t pieceUsed = 0;
  size_t checkUsed = 0;
  struct WipeUsed {
    TAttachmentCompressor& self;
    size_t& out;
    size_t& piece;
    size_t& check;
    ~WipeUsed() {
      SecureZero(self.out_.data(), out);
      SecureZero(self.piece_.data(), piece);
      SecureZero(self.check_.data(), check);
    }
  } wipeUsed{*this, outUsed, pieceUsed, checkUsed};

  size_t dataEnd = 0;
  uint32_t adler = 1;
  z_stream* z = nullptr;
  size_t room = 0;
  auto deflateAll = [&](const void* data, size_t count, int flush) {
    z->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z->avail_in = static_cast<uInt>(count);
    const int rc = deflate(z, flush);
    outUsed = std::max(outUsed, room - z->avail_out);
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || z->avail_in != 0 || z->avail_out == 0) Fail(rc);
  };
  auto startZlib = [&] {
    z = &StateFor(WindowBitsFor(total));
    // Room for everything at once: zlib's bound for the bytes, the flush marker and the tail.
    room = deflateBound(z, static_cast<uLong>(total)) + 16;
    if (out_.size() < room) out_.resize(room);
    z->next_out = out_.data();
    z->avail_out = static_cast<uInt>(room);
  };
  auto endZlib = [&] {
    deflateAll(nullptr, 0, Z_FULL_FLUSH);
    z->next_in = Z_NULL;
    dataEnd = room - z->avail_out;
    adler = static_cast<uint32_t>(z->adler);  // zlib's running check value of everything taken
  };

  if (size <= kWholeContentLimit) {
    // All the bytes in one buffer: libdeflate compresses whole buffers.
    if (piece_.size() < total) piece_.resize(total);
    pieceUsed = total;
    if (prefixSize > 0) std::memcpy(piece_.data(), prefix, prefixSize);
    source.ReadBuffer(piece_.data() + prefixSize, size);
    if (onPiece && size > 0) onPiece(size);
    dataEnd = DeflateWhole(size, total, outUsed, checkUsed);
    adler = libdeflate_adler32(1, piece_.data(), total);
    if (dataEnd == 0) {
      // Not one block after all: zlib makes the piece.
      startZlib();
      deflateAll(piece_.data(), total, Z_NO_FLUSH);
      endZlib();
    }
  } else {
    startZlib();
    if (prefixSize > 0) deflateAll(prefix, prefixSize, Z_NO_FLUSH);
    const size_t pieceRoom = std::min<size_t>(size, kPiece);
    if (piece_.size() < pieceRoom) piece_.resize(pieceRoom);
    for (uint64_t left = size; left > 0;) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(left, kPiece));
      pieceUsed = std::max(pieceUsed, n);
      source.ReadBuffer(piece_.data(), n);
      deflateAll(piece_.data(), n, Z_NO_FLUSH);
      left -= n;
      if (onPiece) onPiece(n);
    }
    endZlib();
  }

  Result result;
  result.DataEnd = static_cast<uint32_t>(dataEnd);
  result.Adler = adler;
  // The end of the stream as zlib would finish it after the flush: an empty final block, then
  // the check value (big-endian).
  uint8_t tail[6] = {0x03, 0x00};
  StoreBigEndian(adler, tail + 2);
  result.Stream.reserve(result.DataEnd + sizeof tail);
  result.Stream.assign(out_.data(), result.DataEnd);
  result.Stream.append(tail, sizeof tail);
  return result;
}

}  // namespace pelorin
