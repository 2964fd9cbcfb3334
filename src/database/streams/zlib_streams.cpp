#include "database/streams/zlib_streams.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/secure_wipe.h"
#include "database/streams/zlib_wiping_memory.h"

namespace pelorin {

namespace {

// The most that one zlib call may be handed (its counters are 32-bit).
constexpr size_t kMaxChunk = size_t{1} << 30;

}  // namespace

EZlibError::EZlibError(int code, const char* message) : EStreamError(message), code_(code) {}

// ---------------------------------------------------------------------------------------------

namespace {

// The size of a stream's buffers for an expected byte count (0: unknown, the full size).
size_t BufferSizeFor(size_t sizeHint, size_t full) {
  if (sizeHint == 0 || sizeHint >= full) {
    return full;
  }
  return std::max<size_t>(std::bit_ceil(sizeHint), 512);
}

// A buffer that is wiped when it goes.
struct WipedBlock {
  explicit WipedBlock(size_t n) : data(new uint8_t[n]), size(n) {}
  WipedBlock(const WipedBlock&) = delete;
  WipedBlock& operator=(const WipedBlock&) = delete;
  ~WipedBlock() { SecureZero(data.get(), size); }
  std::unique_ptr<uint8_t[]> data;
  size_t size;
};

}  // namespace

struct TZCompressionStream::State {
  explicit State(size_t size) : buffer(size), input(size) {}
  z_stream z{};
  WipedBlock buffer;
  // Small writes are gathered here first: one deflate call per value would cost more than the
  // compression of a short value itself.
  WipedBlock input;
  size_t pending = 0;
  bool initialised = false;

  ~State() {
    if (initialised) {
      deflateEnd(&z);
    }
  }
};

TZCompressionStream::TZCompressionStream(TStream& target, int level, size_t sizeHint)
    : target_(target), state_(std::make_unique<State>(BufferSizeFor(sizeHint, kBufferSize))) {
  z_stream& z = state_->z;
  z.zalloc = ZlibWipingAlloc;
  z.zfree = ZlibWipingFree;
  z.opaque = Z_NULL;
  // For a short stream a window and hash table fitted to its size compress it as well and
  // cost a fraction of the default ones to set up and wipe; any reader inflates the result.
  int windowBits = MAX_WBITS;
  int memLevel = 8;
  if (sizeHint > 0) {
    windowBits = 9;
    while (windowBits < MAX_WBITS && (size_t{1} << windowBits) < sizeHint) {
      ++windowBits;
    }
    memLevel = std::clamp(windowBits - 7, 2, 8);
  }
  const int rc = deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    throw ECompressionError(rc, ZlibErrorText(rc));
  }
  state_->initialised = true;
  z.next_out = state_->buffer.data.get();
  z.avail_out = static_cast<uInt>(state_->buffer.size);
}

TZCompressionStream::~TZCompressionStream() = default;

uint64_t TZCompressionStream::TotalIn() const { return state_->z.total_in + state_->pending; }

void TZCompressionStream::Drain(bool finishing) {
  z_stream& z = state_->z;
  const size_t pending = state_->buffer.size - z.avail_out;
  if (pending == 0 || (!finishing && z.avail_out != 0)) {
    return;
  }
  target_.WriteBuffer(state_->buffer.data.get(), pending);
  z.next_out = state_->buffer.data.get();
  z.avail_out = static_cast<uInt>(state_->buffer.size);
  if (!finishing && onProgress_) {
    onProgress_();
  }
}

void TZCompressionStream::Deflate(const uint8_t* in, size_t count) {
  z_stream& z = state_->z;
  size_t left = count;
  while (left > 0) {
    const size_t chunk = std::min(left, kMaxChunk);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(chunk);
    while (z.avail_in > 0) {
      Drain(false);
      const int rc = deflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw ECompressionError(rc, ZlibErrorText(rc));
      }
    }
    in += chunk;
    left -= chunk;
  }
  z.next_in = Z_NULL;
  Drain(false);
}

void TZCompressionStream::DeflatePending() {
  const size_t pending = state_->pending;
  state_->pending = 0;
  Deflate(state_->input.data.get(), pending);
}

size_t TZCompressionStream::Write(const void* buffer, size_t count) {
  if (finished_) {
    throw ECompressionError(Z_STREAM_ERROR, ZlibErrorText(Z_STREAM_ERROR));
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t left = count;
  while (left > 0) {
    const size_t room = state_->input.size;
    if (state_->pending == 0 && left >= room) {
      Deflate(in, left);
      break;
    }
    const size_t n = std::min(left, room - state_->pending);
    std::memcpy(state_->input.data.get() + state_->pending, in, n);
    state_->pending += n;
    in += n;
    left -= n;
    if (state_->pending == room) {
      DeflatePending();
    }
  }
  return count;
}

void TZCompressionStream::Finish() {
  if (finished_) {
    return;
  }
  DeflatePending();
  z_stream& z = state_->z;
  for (;;) {
    const int rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) {
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      throw ECompressionError(rc, ZlibErrorText(rc));
    }
    Drain(false);
  }
  Drain(true);
  finished_ = true;
}

size_t TZCompressionStream::Read(void*, size_t) {
  throw ECompressionError(Z_STREAM_ERROR, "Invalid stream operation");
}

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) {
    return static_cast<int64_t>(TotalIn());
  }
  throw ECompressionError(Z_STREAM_ERROR, "Invalid stream operation");
}

// ---------------------------------------------------------------------------------------------

struct TZDecompressionStream::State {
  explicit State(size_t size) : buffer(kTrailer + size) {}
  z_stream z{};
  // The source's bytes go in after kTrailer bytes that hold the last ones of the read before,
  // so that the 4-byte check value at the stream's end is always found just before next_in.
  WipedBlock buffer;
  // How much of the buffer one read from the source fills: a kept buffer may be larger than
  // the stream at hand asked for.
  size_t fill = 0;
  bool initialised = false;

  ~State() {
    if (initialised) {
      inflateEnd(&z);
    }
  }
};

namespace {

// The state a stream of kind kKeepForThread left behind on this thread, if any.
template <typename State>
std::unique_ptr<State>& KeptInflateState() {
  thread_local std::unique_ptr<State> kept;
  return kept;
}

}  // namespace

TZDecompressionStream::TZDecompressionStream(TStream& source, size_t sizeHint, TZStateReuse reuse)
    : source_(source), reuse_(reuse) {
  const size_t bufferSize = BufferSizeFor(sizeHint, kBufferSize);
  if (reuse_ == TZStateReuse::kKeepForThread) {
    std::unique_ptr<State>& kept = KeptInflateState<State>();
    // A kept input buffer smaller than this stream's would cost more reads than it saves.
    if (kept != nullptr && kept->buffer.size >= kTrailer + bufferSize) {
      state_ = std::move(kept);
    }
  }
  if (state_ == nullptr) {
    state_ = std::make_unique<State>(bufferSize);
  }
  state_->fill = bufferSize;
  z_stream& z = state_->z;
  std::memset(state_->buffer.data.get(), 0, kTrailer);
  z.next_in = state_->buffer.data.get() + kTrailer;
  z.avail_in = 0;
  if (state_->initialised) {
    const int rc = inflateReset(&z);
    if (rc != Z_OK) {
      throw EDecompressionError(rc, ZlibErrorText(rc));
    }
  } else {
    z.zalloc = ZlibWipingAlloc;
    z.zfree = ZlibWipingFree;
    z.opaque = Z_NULL;
    const int rc = inflateInit(&z);
    if (rc != Z_OK) {
      throw EDecompressionError(rc, ZlibErrorText(rc));
    }
    state_->initialised = true;
  }
  // zlib still reads the header and the trailer, but the Adler-32 is computed here by
  // libdeflate (several times faster than zlib's own) and compared in CheckTrailer.
  const int rc = inflateValidate(&z, 0);
  if (rc != Z_OK) {
    throw EDecompressionError(rc, ZlibErrorText(rc));
  }
}

void TZDecompressionStream::CheckTrailer() const {
  const uint8_t* t = state_->z.next_in - kTrailer;
  const uint32_t stored =
      (uint32_t{t[0]} << 24) | (uint32_t{t[1]} << 16) | (uint32_t{t[2]} << 8) | uint32_t{t[3]};
  if (stored != adler_) {
    throw EDecompressionError(Z_DATA_ERROR, ZlibErrorText(Z_DATA_ERROR));
  }
}

TZDecompressionStream::~TZDecompressionStream() {
  if (reuse_ == TZStateReuse::kKeepForThread && state_ != nullptr && state_->initialised) {
    std::unique_ptr<State>& kept = KeptInflateState<State>();
    if (kept == nullptr || kept->buffer.size <= state_->buffer.size) {
      kept = std::move(state_);
    }
  }
}

size_t TZDecompressionStream::UnusedInput() const { return state_->z.avail_in; }

uint64_t TZDecompressionStream::TotalOut() const { return state_->z.total_out; }

size_t TZDecompressionStream::ReadWithRoom(void* buffer, size_t count, size_t room) {
  z_stream& z = state_->z;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t delivered = 0;
  while (delivered < count && !atEnd_) {
    if (z.avail_in == 0) {
      uint8_t* const start = state_->buffer.data.get();
      const size_t before = static_cast<size_t>(z.next_in - start);  // kTrailer + last fill
      std::memmove(start, start + before - kTrailer, kTrailer);
      const size_t got = source_.Read(start + kTrailer, state_->fill);
      if (got == 0) {
        truncated_ = true;
        break;
      }
      z.next_in = start + kTrailer;
      z.avail_in = static_cast<uInt>(got);
      if (onProgress_) {
        onProgress_();
      }
    }
    const size_t chunk = std::min(std::max(room, count) - delivered, kMaxChunk);
    z.next_out = out + delivered;
    z.avail_out = static_cast<uInt>(chunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t made = chunk - z.avail_out;
    adler_ = static_cast<uint32_t>(libdeflate_adler32(adler_, out + delivered, made));
    delivered += made;
    z.next_out = Z_NULL;
    z.avail_out = 0;
    if (rc == Z_STREAM_END) {
      CheckTrailer();
      atEnd_ = true;
    } else if (rc == Z_NEED_DICT) {
      throw EDecompressionError(rc, ZlibErrorText(rc));
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      throw EDecompressionError(rc, ZlibErrorText(rc));
    }
  }
  return delivered;
}

uint64_t TZDecompressionStream::SkipToEnd() {
  std::array<uint8_t, 16384> scratch;
  uint64_t dropped = 0;
  try {
    while (!atEnd_ && !truncated_) {
      dropped += Read(scratch.data(), scratch.size());
    }
  } catch (...) {
    SecureZero(scratch.data(), scratch.size());
    throw;
  }
  SecureZero(scratch.data(), scratch.size());
  return dropped;
}

size_t TZDecompressionStream::Write(const void*, size_t) {
  throw EDecompressionError(Z_STREAM_ERROR, "Invalid stream operation");
}

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) {
    return static_cast<int64_t>(state_->z.total_out);
  }
  throw EDecompressionError(Z_STREAM_ERROR, "Invalid stream operation");
}

}  // namespace pelorin
