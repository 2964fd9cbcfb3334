#include "database/streams/std_memory_stream.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "crypto/secure_wipe.h"

namespace pelorin {

namespace {

// Wipes [from, to) and releases the block.
void WipeAndFree(uint8_t* data, size_t from, size_t to) noexcept {
  if (data != nullptr) {
    if (to > from) {
      SecureZero(data + from, to - from);
    }
    std::free(data);
  }
}

// The block that the last stream of kind kKeepForThread left on this thread; already wiped.
struct KeptBlock {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  ~KeptBlock();
};
// Set once the thread's KeptBlock is gone (streams destroyed later release their blocks).
thread_local bool keptBlockGone = false;
thread_local KeptBlock keptBlock;

KeptBlock::~KeptBlock() {
  std::free(data);
  data = nullptr;
  keptBlockGone = true;
}

// A large block is filled once from start to end (a body inflated whole): taken in huge pages
// where the system offers them, its first touch costs a page fault per 2 MiB instead of one per
// 4 KiB. Only the whole huge pages inside the block are asked for; nothing changes elsewhere.
void AdviseHugePages(uint8_t* data, size_t size) noexcept {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (size < 2 * kHuge) {
    return;
  }
  const auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) {
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
}

}  // namespace

TStdMemoryStream::TStdMemoryStream(TMemoryReuse reuse) : reuse_(reuse) {
  if (reuse_ == TMemoryReuse::kKeepForThread && !keptBlockGone && keptBlock.data != nullptr) {
    data_ = std::exchange(keptBlock.data, nullptr);
    capacity_ = std::exchange(keptBlock.capacity, 0);
  }
}

// Every byte the stream ever held lies below its size (a shrink wipes what it cuts off), and
// below wipedTo_ everything is zero already. So wiping the bytes between the two on release
// leaves nothing behind.
TStdMemoryStream::~TStdMemoryStream() {
  if (reuse_ == TMemoryReuse::kKeepForThread && data_ != nullptr && !keptBlockGone &&
      keptBlock.data == nullptr && capacity_ <= kMaxKeptCapacity) {
    if (size_ > wipedTo_) {
      SecureZero(data_ + wipedTo_, size_ - wipedTo_);
    }
    keptBlock.data = data_;
    keptBlock.capacity = capacity_;
    return;
  }
  WipeAndFree(data_, wipedTo_, size_);
}

void TStdMemoryStream::Clear() {
  WipeAndFree(data_, wipedTo_, size_);
  data_ = nullptr;
  size_ = capacity_ = position_ = wipedTo_ = 0;
}

void TStdMemoryStream::FailConsume() { throw EReadError(); }

void TStdMemoryStream::WipeBehind() {
  const size_t to = position_ / kWipeChunk * kWipeChunk;
  if (to > wipedTo_) {
    SecureZero(data_ + wipedTo_, to - wipedTo_);
    wipedTo_ = to;
  }
}

void TStdMemoryStream::Reserve(size_t needed) {
  if (needed <= capacity_) {
    return;
  }
  // Grow by half at least, so that a stream filled piece by piece copies each byte a bounded
  // number of times.
  size_t wanted = needed;
  if (capacity_ + capacity_ / 2 > wanted) {
    wanted = capacity_ + capacity_ / 2;
  }
  GrowTo(wanted);
}

void TStdMemoryStream::SetCapacity(size_t capacity) {
  if (capacity > capacity_) {
    GrowTo(capacity);
  }
}

void TStdMemoryStream::GrowTo(size_t wanted) {
  constexpr size_t kLimit = std::numeric_limits<size_t>::max() / 2;
  if (wanted > kLimit) {
    throw EStreamError(kGrowthFailed);
  }
  wanted = (wanted + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  auto* grown = static_cast<uint8_t*>(std::malloc(wanted));
  if (grown == nullptr) {
    throw EStreamError(kGrowthFailed);
  }
  AdviseHugePages(grown, wanted);
  if (size_ != 0) {
    std::memcpy(grown, data_, size_);
  }
  WipeAndFree(data_, wipedTo_, size_);
  data_ = grown;
  capacity_ = wanted;
}

void TStdMemoryStream::SetSize(size_t size) {
  if (size > size_) {
    Reserve(size);
    std::memset(data_ + size_, 0, size - size_);
  } else if (size < size_) {
    SecureZero(data_ + size, size_ - size);
  }
  size_ = size;
  if (wipedTo_ > size_) {
    wipedTo_ = size_;
  }
  if (position_ > size_) {
    position_ = size_;
  }
}

uint8_t* TStdMemoryStream::Extend(size_t count) {
  if (count > std::numeric_limits<size_t>::max() - size_) {
    throw EStreamError(kGrowthFailed);
  }
  Reserve(size_ + count);
  uint8_t* at = data_ + size_;
  size_ += count;
  return at;
}

size_t TStdMemoryStream::Read(void* buffer, size_t count) {
  const size_t n = count < Remaining() ? count : Remaining();
  if (n != 0) {
    std::memcpy(buffer, data_ + position_, n);
    Advance(n);
  }
  return n;
}

size_t TStdMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) {
    return 0;
  }
  if (count > std::numeric_limits<size_t>::max() - position_) {
    throw EStreamError(kGrowthFailed);
  }
  if (position_ < wipedTo_) {
    wipedTo_ = position_;  // written again: no longer known to be zero
  }
  const size_t end = position_ + count;
  if (end > size_) {
    Reserve(end);
    if (position_ > size_) {
      std::memset(data_ + size_, 0, position_ - size_);  // the gap of a seek past the end
    }
    size_ = end;
  }
  std::memcpy(data_ + position_, buffer, count);
  position_ = end;
  return count;
}

int64_t TStdMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning:
      base = 0;
      break;
    case TSeekOrigin::soCurrent:
      base = static_cast<int64_t>(position_);
      break;
    case TSeekOrigin::soEnd:
      base = static_cast<int64_t>(size_);
      break;
  }
  if ((offset < 0 && base < -offset) ||
      (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) {
    throw EStreamError("Invalid stream position");
  }
  position_ = static_cast<size_t>(base + offset);
  return static_cast<int64_t>(position_);
}

}  // namespace pelorin
