#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include "database/streams/buffer_pipe.h"
#include "database/streams/stream.h"

namespace pelorin {

// Hands what is written to a sink on a worker thread, through a few wiped buffers, so that the
// writer (serialising) and the sink (compressing, encrypting) run side by side.
//
// `sink` gets each full buffer in order. It runs on the worker once the first buffer has filled;
// a stream that never fills one (a short container) starts no thread and Finish gives its bytes
// to the sink on the calling thread. An exception of the sink stops the worker; the next Write
// that hands over a buffer, or Finish, raises it on the writer's thread.
//
// Finish hands over the rest and waits until the sink has taken everything. A stream destroyed
// without Finish stops the worker and drops what it had not taken; the destructor does not
// throw.
class TWriteBehindStream : public TStream {
 public:
  using TSink = std::function<void(const uint8_t* data, size_t size)>;
  static constexpr size_t kBufferSize = 256 * 1024;
  static constexpr size_t kBufferCount = 4;

  explicit TWriteBehindStream(TSink sink, size_t bufferSize = kBufferSize,
                              size_t bufferCount = kBufferCount);
  ~TWriteBehindStream() override;

  size_t Write(const void* buffer, size_t count) override;
  // Write-only stream: raises EStreamError.
  size_t Read(void* buffer, size_t count) override;
  // Only answers the position (bytes taken so far); any move raises.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // Copies count bytes when the buffer at hand has room for all of them; else copies nothing
  // and returns false. For many small values.
  bool TryWriteFast(const void* buffer, size_t count) {
    if (count > static_cast<size_t>(end_ - next_)) {
      return false;
    }
    if (count != 0) {
      std::memcpy(next_, buffer, count);
      next_ += count;
    }
    return true;
  }

  void Finish();
  // Whether a worker thread was started (the stream outgrew its first buffer).
  bool Threaded() const { return threaded_; }

 private:
  void HandOver();
  void TakeBuffer();
  void RaiseSinkError();
  void Run();

  TBufferPipe pipe_;
  TSink sink_;
  uint8_t* start_ = nullptr;
  uint8_t* next_ = nullptr;
  uint8_t* end_ = nullptr;
  int64_t handed_ = 0;
  bool finished_ = false;
  bool threaded_ = false;
  bool synchronous_ = false;  // no worker could be started: the sink runs on the writer
  std::exception_ptr error_;  // the sink's, set by the worker before it cancels the pipe
  std::thread worker_;
};

}  // namespace pelorin
