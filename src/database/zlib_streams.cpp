/*
 * Compresses bytes written to one stream class into a target stream, and decompresses bytes read
 * through the other from a source stream, wiping its own buffers and zlib's memory on release.
 * Writing gathers small values in an input buffer, deflates them into an output buffer and passes
 * that on to the target when it is full. Finish must come last, since it pushes out both buffers
 * and ends the zlib data. Reading refills an input buffer from the source and inflates straight
 * into the caller's memory until the request is met, the zlib data ends or the source runs dry.
 */
#include "database/zlib_streams.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/secure_wipe.h"

namespace pelorin {

namespace {

// zlib's window and hash tables hold clear text; its memory is wiped when zlib releases it.
// The size lives in a 16-byte header so that the returned block keeps malloc's alignment.
// Neither function throws: they are called from inside zlib.
constexpr size_t kAllocHeader = 16;

voidpf WipingAlloc(voidpf, uInt items, uInt size) noexcept {
  const size_t bytes = static_cast<size_t>(items) * size;
  auto* block = static_cast<uint8_t*>(std::malloc(bytes + kAllocHeader));
  if (block == nullptr) {
    // zlib turns a null block into Z_MEM_ERROR, which reaches the caller as an exception once
    // control is back outside zlib.
    return Z_NULL;
  }
  std::memcpy(block, &bytes, sizeof(bytes));
  return block + kAllocHeader;
}

void WipingFree(voidpf, voidpf address) noexcept {
  if (address == Z_NULL) {
    return;
  }
  // Steps back to the start of the malloc block: for a request of 100 bytes, 116 were allocated,
  // and all 116 are wiped and freed here.
  auto* block = static_cast<uint8_t*>(address) - kAllocHeader;
  size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof(bytes));
  SecureZero(block, bytes + kAllocHeader);
  std::free(block);
}

const char* ZlibText(int code) {
  const char* text = zError(code);
  return text != nullptr ? text : "zlib error";
}

// The most that one zlib call may be handed (its counters are 32-bit).
constexpr size_t kMaxChunk = size_t{1} << 30;

}  // namespace

EZlibError::EZlibError(int code, const char* message) : EStreamError(message), code_(code) {}

// ---------------------------------------------------------------------------------------------

struct TZCompressionStream::State {
  z_stream z{};
  std::array<uint8_t, kBufferSize> buffer{};
  // Small writes are gathered here first: one deflate call per value would cost more than the
  // compression of a short value itself.
  std::array<uint8_t, kBufferSize> input{};
  // Bytes at the front of input that deflate has not seen yet.
  size_t pending = 0;
  bool initialised = false;

  ~State() {
    // Stays false when deflateInit fails, so that deflateEnd runs only on a stream that was set
    // up. It comes before the wiping and releases zlib's memory through WipingFree.
    if (initialised) {
      deflateEnd(&z);
    }
    SecureZero(buffer.data(), buffer.size());
    SecureZero(input.data(), input.size());
  }
};

TZCompressionStream::TZCompressionStream(TStream& target, int level)
    : target_(target), state_(std::make_unique<State>()) {
  z_stream& z = state_->z;
  z.zalloc = WipingAlloc;
  z.zfree = WipingFree;
  z.opaque = Z_NULL;
  const int rc = deflateInit(&z, level);
  if (rc != Z_OK) {
    throw ECompressionError(rc, ZlibText(rc));
  }
  state_->initialised = true;
  z.next_out = state_->buffer.data();
  z.avail_out = kBufferSize;
}

// Does not call Finish: without an earlier Finish, gathered input and undrained output are dropped
// and the target holds an incomplete zlib stream.
TZCompressionStream::~TZCompressionStream() = default;

uint64_t TZCompressionStream::TotalIn() const { return state_->z.total_in + state_->pending; }

void TZCompressionStream::Drain(bool finishing) {
  z_stream& z = state_->z;
  const size_t pending = kBufferSize - z.avail_out;
  // Before the finish only a completely full buffer is written, so the target gets blocks of
  // kBufferSize; the finishing call also writes a partly filled one.
  if (pending == 0 || (!finishing && z.avail_out != 0)) {
    return;
  }
  target_.WriteBuffer(state_->buffer.data(), pending);
  z.next_out = state_->buffer.data();
  z.avail_out = kBufferSize;
  if (!finishing && onProgress_) {
    onProgress_();
  }
}

void TZCompressionStream::Deflate(const uint8_t* in, size_t count) {
  z_stream& z = state_->z;
  size_t left = count;
  while (left > 0) {
    // A 2.5 GiB input goes in as chunks of 1, 1 and 0.5 GiB, so the cast to zlib's 32-bit counter
    // loses nothing.
    const size_t chunk = std::min(left, kMaxChunk);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(chunk);
    while (z.avail_in > 0) {
      Drain(false);
      const int rc = deflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR only means that no progress was possible with the current buffers; the next
      // round drains the output and tries again.
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw ECompressionError(rc, ZlibText(rc));
      }
    }
    in += chunk;
    left -= chunk;
  }
  // Leaves no pointer to the caller's memory in the zlib state after the call.
  z.next_in = Z_NULL;
  Drain(false);
}

void TZCompressionStream::DeflatePending() {
  const size_t pending = state_->pending;
  // Reset before deflating, because TotalIn adds pending to zlib's own count and a progress
  // callback asking for it would otherwise see these bytes twice.
  state_->pending = 0;
  Deflate(state_->input.data(), pending);
}

size_t TZCompressionStream::Write(const void* buffer, size_t count) {
  if (finished_) {
    throw ECompressionError(Z_STREAM_ERROR, ZlibText(Z_STREAM_ERROR));
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t left = count;
  while (left > 0) {
    // Large data skips the copy, but only when nothing is gathered, or bytes would be reordered.
    // With 10 bytes of room left, a write of kBufferSize + 10 first fills and deflates the buffer,
    // then passes the remaining kBufferSize directly.
    if (state_->pending == 0 && left >= kBufferSize) {
      Deflate(in, left);
      break;
    }
    const size_t n = std::min(left, kBufferSize - state_->pending);
    std::memcpy(state_->input.data() + state_->pending, in, n);
    state_->pending += n;
    in += n;
    left -= n;
    if (state_->pending == kBufferSize) {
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
  // Z_FINISH has to be repeated until Z_STREAM_END, as the rest of the output may need more than
  // one buffer.
  for (;;) {
    const int rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) {
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      throw ECompressionError(rc, ZlibText(rc));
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
  // Only the position query is supported; it counts gathered bytes as already written.
  if (offset == 0 && origin == TSeekOrigin::soCurrent) {
    return static_cast<int64_t>(TotalIn());
  }
  throw ECompressionError(Z_STREAM_ERROR, "Invalid stream operation");
}

// ---------------------------------------------------------------------------------------------

struct TZDecompressionStream::State {
  z_stream z{};
  std::array<uint8_t, kBufferSize> buffer{};
  bool initialised = false;

  ~State() {
    if (initialised) {
      inflateEnd(&z);
    }
    SecureZero(buffer.data(), buffer.size());
  }
};

TZDecompressionStream::TZDecompressionStream(TStream& source)
    : source_(source), state_(std::make_unique<State>()) {
  z_stream& z = state_->z;
  z.zalloc = WipingAlloc;
  z.zfree = WipingFree;
  z.opaque = Z_NULL;
  z.next_in = state_->buffer.data();
  z.avail_in = 0;
  const int rc = inflateInit(&z);
  if (rc != Z_OK) {
    throw EDecompressionError(rc, ZlibText(rc));
  }
  state_->initialised = true;
}

TZDecompressionStream::~TZDecompressionStream() = default;

// Bytes read ahead from the source but not consumed; once the zlib data has ended, these are what
// followed it.
size_t TZDecompressionStream::UnusedInput() const { return state_->z.avail_in; }

uint64_t TZDecompressionStream::TotalOut() const { return state_->z.total_out; }

size_t TZDecompressionStream::Read(void* buffer, size_t count) {
  z_stream& z = state_->z;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t delivered = 0;
  while (delivered < count && !atEnd_) {
    if (z.avail_in == 0) {
      const size_t got = source_.Read(state_->buffer.data(), kBufferSize);
      // The source ended before the zlib end marker. What was decoded so far is still returned, as
      // a short count without an exception.
      if (got == 0) {
        truncated_ = true;
        break;
      }
      z.next_in = state_->buffer.data();
      z.avail_in = static_cast<uInt>(got);
      if (onProgress_) {
        onProgress_();
      }
    }
    const size_t chunk = std::min(count - delivered, kMaxChunk);
    z.next_out = out + delivered;
    z.avail_out = static_cast<uInt>(chunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Counts what inflate produced: a chunk of 100 with 40 left in avail_out adds 60.
    delivered += chunk - z.avail_out;
    z.next_out = Z_NULL;
    z.avail_out = 0;
    if (rc == Z_STREAM_END) {
      atEnd_ = true;
    } else if (rc == Z_NEED_DICT) {
      // The data asks for a preset dictionary, and none is supplied here.
      throw EDecompressionError(rc, ZlibText(rc));
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      throw EDecompressionError(rc, ZlibText(rc));
    }
  }
  return delivered;
}

uint64_t TZDecompressionStream::SkipToEnd() {
  std::array<uint8_t, 16384> scratch;
  uint64_t dropped = 0;
  try {
    // Testing truncated_ is needed as well: on a source that has run dry Read keeps returning 0
    // without setting atEnd_, and the loop would not end.
    while (!atEnd_ && !truncated_) {
      dropped += Read(scratch.data(), scratch.size());
    }
  } catch (...) {
    // The scratch buffer holds clear text, so it is wiped on the error path too.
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
