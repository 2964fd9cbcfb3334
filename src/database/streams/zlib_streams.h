#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "database/streams/stream.h"

namespace pelorin {

// zlib's own failure, with zlib's standard text for the code ("data error", "need
// dictionary", "incorrect data check" ...).
class EZlibError : public EStreamError {
 public:
  EZlibError(int code, const char* message);
  int Code() const { return code_; }

 private:
  int code_;
};
class ECompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};
class EDecompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};

// Called each time the zlib layer moves one full buffer to or from the stream below.
using TZProgressEvent = std::function<void()>;

// Deflates everything written into it onto a target stream, through 65536-byte input and
// output buffers (smaller for a stream announced as short). Finish writes the end of the zlib
// stream; a stream that was never finished leaves an incomplete zlib stream behind. zlib's
// working memory holds clear text and is wiped when released.
class TZCompressionStream : public TStream {
 public:
  static constexpr size_t kBufferSize = 65536;

  // level: 0..9 or -1 (zlib's default, 6). sizeHint: the bytes expected (0 = unknown); a short
  // stream gets buffers and a window of its size (more data still compress, only less well).
  explicit TZCompressionStream(TStream& target, int level = -1, size_t sizeHint = 0);
  ~TZCompressionStream() override;

  size_t Write(const void* buffer, size_t count) override;
  // Compression streams cannot be read.
  size_t Read(void* buffer, size_t count) override;
  // Only answers the position (the uncompressed bytes taken so far); any move raises.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  void Finish();
  bool Finished() const { return finished_; }
  // Uncompressed bytes taken so far.
  uint64_t TotalIn() const;

  void SetOnProgress(TZProgressEvent event) { onProgress_ = std::move(event); }

 private:
  struct State;
  void Drain(bool finishing);
  void Deflate(const uint8_t* in, size_t count);
  void DeflatePending();

  TStream& target_;
  std::unique_ptr<State> state_;
  bool finished_ = false;
  TZProgressEvent onProgress_;
};

// What becomes of a decompression stream's zlib state and input buffer when it goes.
enum class TZStateReuse {
  // Wiped and released: the stream may carry secrets.
  kRelease,
  // Reset and kept for the next stream of this kind on the same thread (wiped when the thread
  // ends), so that many short streams cost neither zlib's setup nor its 32 KB window each. Only
  // for data that is not secret: the window keeps the last bytes inflated until it is reused.
  kKeepForThread,
};

// Inflates a zlib stream read from a source stream through a 65536-byte input buffer. The
// source is only read, never moved: when the zlib
// stream ends, the bytes read past its end are left in the buffer (UnusedInput) for the caller to
// give back if it needs them.
//
// Read returns fewer bytes than asked for when the zlib stream ends (AtEnd) or the source runs
// dry first (Truncated). zlib's errors raise EDecompressionError; so does a preset dictionary,
// which no stream of ours uses.
class TZDecompressionStream : public TStream {
 public:
  static constexpr size_t kBufferSize = 65536;

  // sizeHint: the compressed bytes expected (0 = unknown); a short stream gets an input buffer
  // of its size.
  explicit TZDecompressionStream(TStream& source, size_t sizeHint = 0,
                                 TZStateReuse reuse = TZStateReuse::kRelease);
  ~TZDecompressionStream() override;

  size_t Read(void* buffer, size_t count) override { return ReadWithRoom(buffer, count, count); }
  // Read, letting zlib write up to `room` (at least count) bytes into the buffer: it decodes in
  // its fast loop only while 258 bytes of room are left. Returns the bytes written, which are
  // more than count when the stream goes on (no more input is taken once count are there).
  size_t ReadWithRoom(void* buffer, size_t count, size_t room);
  size_t Write(const void* buffer, size_t count) override;
  // Only answers the position (the uncompressed bytes delivered so far); any move raises.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // Reads and drops output until the zlib stream ends, which also checks its Adler-32.
  // Returns the number of bytes dropped. Stops (Truncated) when the source runs dry.
  uint64_t SkipToEnd();

  bool AtEnd() const { return atEnd_; }
  bool Truncated() const { return truncated_; }
  // Bytes read from the source that the zlib stream did not use.
  size_t UnusedInput() const;
  uint64_t TotalOut() const;

  void SetOnProgress(TZProgressEvent event) { onProgress_ = std::move(event); }

 private:
  struct State;
  static constexpr size_t kTrailer = 4;
  // Raises the error zlib gives for a check value that does not match the data.
  void CheckTrailer() const;

  TStream& source_;
  std::unique_ptr<State> state_;
  TZStateReuse reuse_;
  uint32_t adler_ = 1;  // of the bytes inflated so far
  bool atEnd_ = false;
  bool truncated_ = false;
  TZProgressEvent onProgress_;
};

}  // namespace pelorin
