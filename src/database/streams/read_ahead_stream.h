#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

#include "database/streams/buffer_pipe.h"
#include "database/streams/stream.h"

namespace pelorin {

// Reads a sequential source ahead on a worker thread, into a few wiped buffers, while the
// caller consumes what is ready: the producing (inflating, decrypting) and the consuming
// (parsing) run side by side, and no more than the buffers' worth of clear text is in flight.
//
// `fill` runs on the worker: it writes up to `capacity` bytes into the buffer and returns their
// number, 0 at the end. An exception it raises is kept and raised by the Read that reaches it,
// after all the bytes produced before it, and again by every later Read. The worker never calls
// anything but `fill`: progress, delays and other reactions stay with the reader.
//
// Destroying the stream (after the end, a failure, or half-way) stops the worker and waits for
// it; the destructor does not throw.
class TReadAheadStream : public TStream {
 public:
  using TFill = std::function<size_t(uint8_t* buffer, size_t capacity)>;
  static constexpr size_t kBufferSize = 256 * 1024;
  static constexpr size_t kBufferCount = 4;

  // Starts the worker; raises std::system_error when no thread can be started.
  explicit TReadAheadStream(TFill fill, size_t bufferSize = kBufferSize,
                            size_t bufferCount = kBufferCount);
  ~TReadAheadStream() override;

  // Fewer bytes than asked for only at the end.
  size_t Read(void* buffer, size_t count) override;
  // Read-only stream: raises EStreamError.
  size_t Write(const void* buffer, size_t count) override;
  // Only answers the position (bytes delivered so far); any move raises.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // Copies count bytes when the buffer at hand holds all of them; else copies nothing and
  // returns false (Read then takes them across buffers). For many small values.
  bool TryReadFast(void* buffer, size_t count) {
    if (count > static_cast<size_t>(end_ - next_)) {
      return false;
    }
    if (count != 0) {
      std::memcpy(buffer, next_, count);
      next_ += count;
      position_ += static_cast<int64_t>(count);
    }
    return true;
  }

  // Waits until the first bytes (or the end, or the worker's error) are there.
  void WaitForData();
  // Reads and drops everything up to the end; raises the worker's error if it has one.
  void DrainToEnd();

 private:
  bool NextBuffer();
  void Run();

  TBufferPipe pipe_;
  TFill fill_;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool holding_ = false;
  bool ended_ = false;
  int64_t position_ = 0;
  std::thread worker_;  // last: starts once everything it uses exists
};

}  // namespace pelorin
