#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/memory/secure_buffer.h"

namespace pelorin {

// A bounded queue of wiped buffers between one producer thread and one consumer thread. The
// producer takes an empty buffer, fills it and publishes it; the consumer takes the published
// buffers in order and gives each back when it is done with it. At most `count` buffers exist,
// so the producer waits when it is that far ahead; each is made when the producer first takes
// it. The buffers hold clear text: they are wiped when the pipe goes.
//
// The producer ends the pipe with Close (no more data) or Fail (an error, handed to the
// consumer after the buffers published before it). Either side may Cancel: every wait returns
// at once and no further data move.
class TBufferPipe {
 public:
  TBufferPipe(size_t bufferSize, size_t count);
  TBufferPipe(const TBufferPipe&) = delete;
  TBufferPipe& operator=(const TBufferPipe&) = delete;
  ~TBufferPipe();

  size_t BufferSize() const { return bufferSize_; }

  // Producer. Waits for an empty buffer; null once the pipe is cancelled.
  uint8_t* AcquireEmpty();
  // Publishes the buffer taken last, holding `size` bytes.
  void Publish(size_t size);
  void Close();
  void Fail(std::exception_ptr error);

  // Consumer. Waits for the next published buffer and returns it, or null at the end: after
  // Close, after Cancel, or after Fail, whose error is raised here (and on every later call).
  const uint8_t* AcquireFull(size_t& size);
  // Gives back the buffer taken last by AcquireFull.
  void Release();

  // Both sides: stops the pipe.
  void Cancel();
  bool Cancelled() const;

 private:
  size_t bufferSize_;
  std::vector<SecureBuffer> buffers_;
  std::vector<size_t> sizes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Ring positions, counted from the start: buffers [consumed_, published_) wait for the
  // consumer; the producer may take buffer published_ once published_ - released_ < count.
  uint64_t published_ = 0;
  uint64_t consumed_ = 0;
  uint64_t released_ = 0;
  bool closed_ = false;
  bool cancelled_ = false;
  std::exception_ptr error_;
};

}  // namespace pelorin
