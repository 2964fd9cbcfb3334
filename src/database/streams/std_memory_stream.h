#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "database/streams/stream.h"

namespace pelorin {

// What becomes of a memory stream's block when the stream goes.
enum class TMemoryReuse {
  // Wiped and released.
  kRelease,
  // Wiped and kept for the next stream of this kind on the same thread (released when the
  // thread ends), so that many short-lived streams do not each take a block from the heap.
  // Only blocks up to kMaxKeptCapacity are kept.
  kKeepForThread,
};

// A memory stream for decrypted and soon-to-be-encrypted data. Its capacity grows in steps of
// 8192 bytes; every byte it gives up (on growth, shrink, Clear or destruction) is wiped before
// the memory is released, so no copy of the content stays behind in freed memory. Bytes may be
// written through Memory() only below Size().
class TStdMemoryStream final : public TStream {
 public:
  static constexpr size_t kCapacityStep = 8192;
  static constexpr const char* kGrowthFailed = "Out of memory while expanding memory stream";

  // Streams of kind kKeepForThread keep at most a block of this size for the thread.
  static constexpr size_t kMaxKeptCapacity = 256 * 1024;

  TStdMemoryStream() = default;
  // kKeepForThread starts from the block the last such stream of the thread left, if any.
  explicit TStdMemoryStream(TMemoryReuse reuse);
  ~TStdMemoryStream() override;

  size_t Read(void* buffer, size_t count) override;
  // Writes at the position, growing the stream when the data reach past its end.
  size_t Write(const void* buffer, size_t count) override;
  // Any position from 0 on may be set, also past the end (a later write fills the gap with
  // zero bytes). A negative position raises EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(size_); }

  // Sets the size; bytes cut off are wiped, new bytes are zero. The position stays unless it
  // lay beyond the new end. Raises EStreamError kGrowthFailed when memory runs out.
  void SetSize(size_t size);
  // Wipes and releases everything.
  void Clear();
  // Makes room for at least `capacity` bytes at once (rounded up to the step); never shrinks.
  void SetCapacity(size_t capacity);
  // Grows the stream by `count` bytes at its end, for the caller to fill at once through the
  // returned pointer; their content is undefined until then. The position does not move.
  uint8_t* Extend(size_t count);

  uint8_t* Memory() { return data_; }
  const uint8_t* Memory() const { return data_; }
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }
  size_t Capacity() const { return capacity_; }
  // Bytes from the position to the end.
  size_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }
  // ReadBuffer without the detour through the virtual Read: many small values are read so.
  void ReadExact(void* buffer, size_t count) {
    if (count > Remaining()) {
      throw EReadError();
    }
    if (count != 0) {
      std::memcpy(buffer, data_ + position_, count);
      Advance(count);
    }
  }
  // The bytes from the position to the end.
  std::span<const uint8_t> Unread() const {
    return position_ < size_ ? std::span<const uint8_t>(data_ + position_, size_ - position_)
                             : std::span<const uint8_t>();
  }
  // Moves the position on over bytes the caller has taken from Unread() itself.
  void Consume(size_t count) {
    if (count > Remaining()) {
      FailConsume();
    }
    Advance(count);
  }
  // ReadExact into a string, whose content it replaces: the string is made from the stream's
  // bytes at once, without a first fill and copy.
  void ReadExact(std::string& into, size_t count) {
    if (count > Remaining()) {
      throw EReadError();
    }
    into.assign(reinterpret_cast<const char*>(data_ + position_), count);
    Advance(count);
  }

  // For a stream that is read once from start to end: what lies behind the position is wiped
  // as reading goes on (in pieces, while it is still in the cache), so that little is left to
  // wipe at the end. Reading again what was read before gives zero bytes.
  void SetWipeBehindReads(bool on) { wipeBehindReads_ = on; }

 private:
  static constexpr size_t kWipeChunk = 65536;

  void Advance(size_t count) {
    position_ += count;
    if (wipeBehindReads_ && position_ - wipedTo_ >= kWipeChunk) {
      WipeBehind();
    }
  }
  void Reserve(size_t needed);
  void GrowTo(size_t wanted);
  void WipeBehind();
  [[noreturn]] static void FailConsume();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t position_ = 0;
  // Bytes below this mark are known to be zero already.
  size_t wipedTo_ = 0;
  bool wipeBehindReads_ = false;
  TMemoryReuse reuse_ = TMemoryReuse::kRelease;
};

}  // namespace pelorin
