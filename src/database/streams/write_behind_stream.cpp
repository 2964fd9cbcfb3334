/*
 * Carries written bytes from the writer's thread to a sink through a pipe of buffers. Write fills
 * the space between start_ and end_; HandOver starts the worker the first time, publishes the full
 * buffer and takes an empty one, while Run feeds the sink and releases each buffer. When the sink
 * throws there, the exception is stored, the pipe cancelled, and the writer rethrows it after
 * joining.
 */
#include "database/streams/write_behind_stream.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/memory/stack_wipe.h"

namespace pelorin {

TWriteBehindStream::TWriteBehindStream(TSink sink, size_t bufferSize, size_t bufferCount)
    : pipe_(bufferSize, bufferCount), sink_(std::move(sink)) {
  TakeBuffer();
}

TWriteBehindStream::~TWriteBehindStream() {
  // Cancel comes before the join, or a worker waiting for a full buffer would never return.
  pipe_.Cancel();
  if (worker_.joinable()) {
    worker_.join();
  }
}

void TWriteBehindStream::Run() {
  for (;;) {
    size_t size = 0;
    const uint8_t* buffer = pipe_.AcquireFull(size);
    if (buffer == nullptr) {
      return;  // closed or cancelled
    }
    try {
      sink_(buffer, size);
    } catch (...) {
      error_ = std::current_exception();
      pipe_.Cancel();  // publishes error_ to the writer, which sees the pipe cancelled
      return;
    }
    pipe_.Release();
  }
}

void TWriteBehindStream::RaiseSinkError() {
  if (worker_.joinable()) {
    worker_.join();
  }
  if (error_) {
    std::rethrow_exception(error_);
  }
  throw EWriteError();
}

void TWriteBehindStream::TakeBuffer() {
  start_ = next_ = pipe_.AcquireEmpty();
  if (start_ == nullptr) {
    end_ = nullptr;
    RaiseSinkError();
  }
  end_ = start_ + pipe_.BufferSize();
}

void TWriteBehindStream::HandOver() {
  const auto size = static_cast<size_t>(next_ - start_);
  handed_ += static_cast<int64_t>(size);
  if (!worker_.joinable() && !synchronous_) {
    try {
      worker_ = std::thread(StackClearing([this] { Run(); }));
      threaded_ = true;
    } catch (const std::system_error&) {
      synchronous_ = true;
    }
  }
  if (synchronous_) {
    const uint8_t* data = start_;
    // Rewound before the call: if the sink throws, Seek does not count these bytes twice and
    // Finish does not pass them again.
    next_ = start_;
    sink_(data, size);
    return;
  }
  pipe_.Publish(size);
  TakeBuffer();
}

size_t TWriteBehindStream::Write(const void* buffer, size_t count) {
  if (finished_ || start_ == nullptr) {
    throw EWriteError();
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    // A full buffer waits until more bytes come: with 262144-byte buffers, exactly 262144 bytes
    // start no thread, one more does.
    if (next_ == end_) {
      HandOver();
    }
    const size_t n = std::min(count - done, static_cast<size_t>(end_ - next_));
    std::memcpy(next_, in + done, n);
    next_ += n;
    done += n;
  }
  return count;
}

void TWriteBehindStream::Finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  // Null here means an earlier TakeBuffer got no buffer, so the sink's error is raised again.
  if (start_ == nullptr) {
    RaiseSinkError();
  }
  const auto size = static_cast<size_t>(next_ - start_);
  handed_ += static_cast<int64_t>(size);
  if (!worker_.joinable()) {
    // Never outgrew the first buffer (or no thread could be started): the sink runs here.
    if (size != 0) {
      sink_(start_, size);
    }
  } else {
    if (size != 0) {
      pipe_.Publish(size);
    }
    pipe_.Close();
    worker_.join();
    if (error_) {
      std::rethrow_exception(error_);
    }
    if (pipe_.Cancelled()) {
      throw EWriteError();
    }
  }
  // With all three null, Write throws, TryWriteFast has no room, and Seek still answers handed_.
  start_ = next_ = end_ = nullptr;
}

size_t TWriteBehindStream::Read(void*, size_t) { throw EStreamError("Invalid stream operation"); }

int64_t TWriteBehindStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) {
    return handed_ + (next_ - start_);
  }
  throw EStreamError("Invalid stream operation");
}

}  // namespace pelorin
