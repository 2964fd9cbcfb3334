/*
 * Serves reads of a file from one buffered block and refills that block with positioned reads, so
 * the descriptor's own offset is neither used nor moved. A read copies what the block holds, then
 * either refills the block or, for a large remainder, bypasses it. Block memory passes from a
 * finished stream to the next one through a single slot per thread.
 */
#include "database/streams/block_read_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/system/system_error.h"

namespace pelorin {

namespace {

// The block the last stream of this thread left behind, for the next one.
struct KeptBlock {
  std::unique_ptr<uint8_t[]> data;
  size_t capacity = 0;
  // A stream destroyed after the slot, late in thread exit, sees the flag and leaves the slot
  // alone.
  ~KeptBlock() { gone = true; }
  static thread_local bool gone;  // set once the thread's block is released
};
thread_local bool KeptBlock::gone = false;
thread_local KeptBlock keptBlock;

}  // namespace

TBlockReadStream::TBlockReadStream(int fd, int64_t size, std::string_view path)
    : fd_(fd), size_(std::max<int64_t>(size, 0)), path_(path) {
  // Only the memory is taken over: blockLength_ is still 0, so the old bytes cannot be served.
  if (!KeptBlock::gone && keptBlock.data != nullptr) {
    block_ = std::move(keptBlock.data);
    blockCapacity_ = std::exchange(keptBlock.capacity, 0);
  }
}

TBlockReadStream::~TBlockReadStream() {
  // When several streams of a thread end, the larger block stays in the slot and a smaller one is
  // freed with its stream.
  if (block_ != nullptr && !KeptBlock::gone && keptBlock.capacity <= blockCapacity_) {
    keptBlock.data = std::move(block_);
    keptBlock.capacity = blockCapacity_;
  }
}

size_t TBlockReadStream::ReadAt(uint8_t* out, size_t count, int64_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, out + done, count - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
    // A signal interrupted the call before any byte arrived, so the same range is asked for again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowLastSystemError("Cannot read " + std::string(path_));
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t TBlockReadStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t available = std::max<int64_t>(size_ - position_, 0);
  // Clamps to the size taken at opening; at or past the end this gives 0 and the loop is skipped.
  count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), available));
  size_t done = 0;
  while (done < count) {
    const int64_t at = position_ + static_cast<int64_t>(done);
    // Example: with bytes 0 to 1023 in the block, a read of 100 at position 1000 copies 24 here,
    // then refills from 1024 for the other 76.
    if (at >= blockStart_ && at < blockStart_ + static_cast<int64_t>(blockLength_)) {
      const auto inside = static_cast<size_t>(at - blockStart_);
      const size_t n = std::min(blockLength_ - inside, count - done);
      std::memcpy(out + done, block_.get() + inside, n);
      done += n;
      continue;
    }
    if (count - done >= kBlock) {
      // A large read goes straight into the caller's buffer.
      const size_t n = ReadAt(out + done, count - done, at);
      done += n;
      if (n == 0) break;
      continue;
    }
    // The first block is short; then the buffer grows to a full block (a file smaller than a
    // block gets a buffer of its size).
    const size_t capacity = static_cast<size_t>(
        std::min<int64_t>(firstRead_ ? kFirstBlock : kBlock, std::max<int64_t>(size_, 1)));
    firstRead_ = false;
    // A block taken over from an earlier stream may already be large enough; the read below is
    // still limited to capacity, not to the block's full size.
    if (capacity > blockCapacity_) {
      block_.reset();
      block_ = std::make_unique_for_overwrite<uint8_t[]>(capacity);
      blockCapacity_ = capacity;
    }
    blockStart_ = at;
    // Emptied before reading: if ReadAt throws, old bytes must not pass for those at the new
    // offset.
    blockLength_ = 0;
    const auto want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(capacity), size_ - at));
    blockLength_ = ReadAt(block_.get(), want, at);
    if (blockLength_ == 0) break;  // the file was cut short meanwhile
  }
  // Reached only without an exception, so a failed read leaves the position where it was.
  position_ += static_cast<int64_t>(done);
  return done;
}

size_t TBlockReadStream::Write(const void*, size_t) { throw EWriteError(); }

int64_t TBlockReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                       : origin == TSeekOrigin::soCurrent ? position_
                                                          : size_;
  const int64_t target = base + offset;
  if (target < 0) throw EStreamError("Invalid stream position");
  // The block is kept, so going back to a position inside it needs no new read.
  position_ = target;
  return position_;
}

}  // namespace pelorin
