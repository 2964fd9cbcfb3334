/*
 * Holds data in a buffer of up to 65536 bytes between the caller and the cascade below. Write
 * fills the buffer and passes full blocks to FlushBlock, while the last block leaves only when
 * Flush is called. Read drains what FillForRead has put into the buffer and then asks for more.
 * The field bufferCount_ counts up while writing and down while reading, so one object must serve
 * one direction only.
 */
#include "database/streams/cipher_buffer_stream.h"

#include <algorithm>
#include <cstring>

#include "crypto/secure_wipe.h"
#include "platform/system/random.h"

namespace pelorin {

namespace {

size_t ClampMinFirstBlock(int32_t value) {
  if (value <= 0) {
    return 0;
  }
  const auto v = static_cast<size_t>(value);
  if (v >= TCipherBufferStream::kBlockSize) {
    return TCipherBufferStream::kBlockSize;
  }
  // Rounds up to a multiple of 16: 100 becomes 115 / 16 * 16 = 112, and 112 stays 112.
  return (v + 15) / 16 * 16;
}

size_t StartCapacity(size_t sizeHint, size_t minFirstBlock) {
  if (sizeHint == 0 || sizeHint >= TCipherBufferStream::kBlockSize) {
    return TCipherBufferStream::kBlockSize;
  }
  // A hint of 40 gives 48, but with a minimum first block of 256 it gives 256. Every operand is a
  // multiple of 16, so the capacity is one too.
  return std::max((sizeHint + 15) / 16 * 16, std::max<size_t>(minFirstBlock, 16));
}

}  // namespace

TCipherBufferStream::TCipherBufferStream(TStream& inner, TStream& raw, int32_t minFirstBlock,
                                         size_t sizeHint)
    : inner_(inner), raw_(raw), minFirstBlock_(ClampMinFirstBlock(minFirstBlock)) {
  capacity_ = StartCapacity(sizeHint, minFirstBlock_);
  buffer_.reset(new uint8_t[capacity_]);
}

// Members are initialised in declaration order, so owned_ must stay declared ahead of inner_,
// which is bound to what owned_ holds.
TCipherBufferStream::TCipherBufferStream(std::unique_ptr<TStream> inner, TStream& raw,
                                         int32_t minFirstBlock, size_t sizeHint)
    : owned_(std::move(inner)),
      inner_(*owned_),
      raw_(raw),
      minFirstBlock_(ClampMinFirstBlock(minFirstBlock)) {
  capacity_ = StartCapacity(sizeHint, minFirstBlock_);
  buffer_.reset(new uint8_t[capacity_]);
}

TCipherBufferStream::~TCipherBufferStream() { SecureZero(buffer_.get(), capacity_); }

// Growth at least doubles the capacity up to a block, so many small writes cause few copies: at
// 1008 bytes, a request for 1010 yields 2016.
void TCipherBufferStream::Reserve(size_t bytes) {
  bytes = std::min(bytes, kBlockSize);
  if (bytes <= capacity_) {
    return;
  }
  // Whole cipher blocks, so that reads through the cascade stay aligned to them.
  const size_t grown = std::max((bytes + 15) / 16 * 16, std::min(capacity_ * 2, kBlockSize));
  std::unique_ptr<uint8_t[]> larger(new uint8_t[grown]);
  std::memcpy(larger.get(), buffer_.get(), capacity_);
  SecureZero(buffer_.get(), capacity_);
  buffer_ = std::move(larger);
  capacity_ = grown;
}

void TCipherBufferStream::Scramble(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // The mask depends on the index alone, so a second pass restores the data. Index 0 gives 0x5B,
    // index 1 gives 0xF8 and index 256 gives 0x5A.
    data[i] ^= static_cast<uint8_t>((i * 0x9Du + 0x5Bu) ^ (i >> 8));
  }
}

void TCipherBufferStream::FlushBlock() {
  totalBytes_ += static_cast<int64_t>(bufferCount_);
  size_t padded = (bufferCount_ + 15) / 16 * 16;
  if (firstBlock_ && padded < minFirstBlock_) {
    padded = minFirstBlock_;
  }
  Reserve(padded);
  if (padded > bufferCount_) {
    RandomBytes(buffer_.get() + bufferCount_, padded - bufferCount_);
  }
  if (firstBlock_) {
    // The length bypasses the cascade and goes out before the block, because the reader must know
    // it before it can decrypt anything.
    raw_.WriteValue<uint32_t>(static_cast<uint32_t>(padded) ^ kLengthMask);
    Scramble(buffer_.get(), padded);
    firstBlock_ = false;
  }
  if (padded != 0) {
    inner_.WriteBuffer(buffer_.get(), padded);
  }
  bufferCount_ = 0;
}

size_t TCipherBufferStream::Write(const void* buffer, size_t count) {
  written_ = true;
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    // A full block waits until more data comes. Writing 70001 bytes flushes 65536 and leaves 4465,
    // which Flush later pads to 4480.
    if (bufferCount_ == kBlockSize) {
      FlushBlock();
    }
    Reserve(bufferCount_ + (count - done));
    const size_t n = std::min(count - done, capacity_ - bufferCount_);
    std::memcpy(buffer_.get() + bufferCount_, in + done, n);
    bufferCount_ += n;
    done += n;
  }
  return count;
}

void TCipherBufferStream::Flush() {
  // A Write of zero bytes still sets written_, so the first block's length is stored even without
  // data. A second call finds nothing pending and writes nothing.
  if (written_ && (firstBlock_ || bufferCount_ != 0)) {
    FlushBlock();
  }
}

// Call this only with an empty buffer, since it overwrites the contents. A first block of length 0
// does not end the data: the loop goes on to the later blocks.
bool TCipherBufferStream::FillForRead() {
  while (!readEnded_) {
    if (firstBlock_) {
      const uint32_t length = raw_.ReadValue<uint32_t>() ^ kLengthMask;
      if (length > kBlockSize) {
        throw EReadError();
      }
      Reserve(length);
      inner_.ReadBuffer(buffer_.get(), length);
      Scramble(buffer_.get(), length);
      firstBlock_ = false;
      bufferPos_ = 0;
      bufferCount_ = length;
    } else {
      // A short container ends within its first block: the buffer grows to a whole block only
      // once a read fills it.
      bufferPos_ = 0;
      bufferCount_ = inner_.Read(buffer_.get(), capacity_);
      if (bufferCount_ == capacity_) {
        Reserve(kBlockSize);
      }
      if (bufferCount_ == 0) {
        readEnded_ = true;
      }
    }
    if (bufferCount_ != 0) {
      return true;
    }
  }
  return false;
}

size_t TCipherBufferStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    // Whole later blocks go straight to the caller; only the first block needs the buffer.
    if (bufferCount_ == 0 && !firstBlock_ && !readEnded_ && count - done >= kBlockSize) {
      const size_t got = inner_.Read(out + done, kBlockSize);
      done += got;
      if (got == 0) {
        readEnded_ = true;
      }
      continue;
    }
    if (bufferCount_ == 0 && !FillForRead()) {
      break;
    }
    const size_t n = std::min(count - done, bufferCount_);
    std::memcpy(out + done, buffer_.get() + bufferPos_, n);
    bufferPos_ += n;
    bufferCount_ -= n;
    done += n;
  }
  return done;
}

int64_t TCipherBufferStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) {
    return raw_.Position();
  }
  throw EStreamError("Invalid stream operation");
}

}  // namespace pelorin
