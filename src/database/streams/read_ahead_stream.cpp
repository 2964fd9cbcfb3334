/*
 * Passes buffers round between two threads: Run takes an empty one, lets fill_ write into it and
 * publishes it, and NextBuffer takes it full and releases it once read. The reading position and
 * flags belong to the reader alone; the threads meet only in pipe_.
 */
#include "database/streams/read_ahead_stream.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/memory/stack_wipe.h"

namespace pelorin {

TReadAheadStream::TReadAheadStream(TFill fill, size_t bufferSize, size_t bufferCount)
    : pipe_(bufferSize, bufferCount),
      fill_(std::move(fill)),
      worker_(StackClearing([this] { Run(); })) {}

TReadAheadStream::~TReadAheadStream() {
  // Cancelling first wakes a worker that waits for an empty buffer; join could otherwise wait
  // forever.
  pipe_.Cancel();
  if (worker_.joinable()) {
    worker_.join();
  }
}

void TReadAheadStream::Run() {
  for (;;) {
    uint8_t* buffer = pipe_.AcquireEmpty();
    if (buffer == nullptr) {
      return;  // cancelled
    }
    size_t got = 0;
    try {
      got = fill_(buffer, pipe_.BufferSize());
    } catch (...) {
      pipe_.Fail(std::current_exception());
      return;
    }
    if (got == 0) {
      pipe_.Close();
      return;
    }
    // The cap keeps a count above the capacity from exposing bytes past the buffer.
    pipe_.Publish(std::min(got, pipe_.BufferSize()));
  }
}

bool TReadAheadStream::NextBuffer() {
  // The spent buffer goes back before waiting, since the worker may need it to go on.
  if (holding_) {
    pipe_.Release();
    holding_ = false;
    next_ = end_ = nullptr;
  }
  if (ended_) {
    return false;
  }
  size_t size = 0;
  // When this throws, ended_ stays false, so the next call asks the pipe again.
  const uint8_t* buffer = pipe_.AcquireFull(size);  // raises the worker's error
  if (buffer == nullptr) {
    ended_ = true;
    return false;
  }
  holding_ = true;
  next_ = buffer;
  end_ = buffer + size;
  return true;
}

size_t TReadAheadStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // With 4 bytes left in the buffer, a Read of 10 copies 4, then 6 from the next.
  while (done < count) {
    if (next_ == end_ && !NextBuffer()) {
      break;
    }
    const size_t n = std::min(count - done, static_cast<size_t>(end_ - next_));
    std::memcpy(out + done, next_, n);
    next_ += n;
    done += n;
  }
  position_ += static_cast<int64_t>(done);
  return done;
}

void TReadAheadStream::WaitForData() {
  if (next_ == end_) {
    NextBuffer();
  }
}

void TReadAheadStream::DrainToEnd() {
  while (NextBuffer()) {
    position_ += end_ - next_;
    next_ = end_;
  }
}

size_t TReadAheadStream::Write(const void*, size_t) {
  throw EStreamError("Invalid stream operation");
}

int64_t TReadAheadStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) {
    return position_;
  }
  throw EStreamError("Invalid stream operation");
}

}  // namespace pelorin
