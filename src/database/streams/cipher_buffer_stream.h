#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "database/streams/stream.h"

namespace pelorin {

// The block buffer between a container's compressor and its first cipher stage.
//
// Writing collects the data in blocks of 65536 bytes. A flushed block is padded with random
// bytes to a multiple of 16 bytes, so no cipher stage ever sees a partial cipher block; the
// first block is padded to at least MinFirstBlock bytes, its padded length is written in clear
// (masked) to the raw stream before it, and its bytes are scrambled before they are encrypted.
//
// Reading takes the first block by its stated length (0 to 65536 bytes, anything else is a read
// error) and undoes the scramble; later blocks are read 65536 bytes at a time until nothing
// comes. Padding and whatever lies behind the data is passed on: the decompressor above stops at
// the end of its own stream.
class TCipherBufferStream : public TStream {
 public:
  static constexpr size_t kBlockSize = 65536;
  // The fixed mask of the first block's stated length.
  static constexpr uint32_t kLengthMask = 0x6A3C95D1;

  // inner: the cascade below (owned or kept by the caller); raw: the stream that carries the
  // first block's length. minFirstBlock is clamped to 0..65536 and rounded up to a multiple of
  // 16. sizeHint: the bytes expected to pass (0 = unknown); the buffer starts at that size and
  // grows to a whole block only when more pass.
  TCipherBufferStream(TStream& inner, TStream& raw, int32_t minFirstBlock, size_t sizeHint = 0);
  TCipherBufferStream(std::unique_ptr<TStream> inner, TStream& raw, int32_t minFirstBlock,
                      size_t sizeHint = 0);
  ~TCipherBufferStream() override;

  size_t Write(const void* buffer, size_t count) override;
  size_t Read(void* buffer, size_t count) override;
  // Answers the raw stream's position; moving is refused (EStreamError), so nothing can disturb
  // the data still to be read.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // Writes the pending block of a written stream. Called once at the end of writing; the
  // destructor does not write.
  void Flush();

  bool OwnsInner() const { return owned_ != nullptr; }
  // Unpadded bytes flushed so far.
  int64_t TotalBytes() const { return totalBytes_; }

  // The self-inverse scramble of the first block.
  static void Scramble(uint8_t* data, size_t size);

 private:
  void FlushBlock();
  bool FillForRead();
  // Makes the buffer hold at least `bytes` (at most a block), keeping what it holds.
  void Reserve(size_t bytes);

  std::unique_ptr<TStream> owned_;
  TStream& inner_;
  TStream& raw_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_ = 0;
  bool firstBlock_ = true;
  bool written_ = false;
  size_t bufferPos_ = 0;    // reading: next byte to deliver
  size_t bufferCount_ = 0;  // writing: bytes buffered; reading: bytes left
  size_t minFirstBlock_ = 0;
  int64_t totalBytes_ = 0;
  bool readEnded_ = false;
};

}  // namespace pelorin
