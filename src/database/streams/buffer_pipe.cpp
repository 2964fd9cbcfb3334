/*
 * Passes buffers round a ring between two threads, using three counters that only grow and are
 * reduced modulo the ring size to find a slot. One mutex guards the counters and flags, and one
 * condition variable serves both sides, so each change of state wakes all waiters. Buffer contents
 * are touched outside the lock, by whichever side holds the slot.
 */
#include "database/streams/buffer_pipe.h"

namespace pelorin {

// A count of 0 becomes 1, since the ring size is used as a divisor.
TBufferPipe::TBufferPipe(size_t bufferSize, size_t count)
    : bufferSize_(bufferSize), buffers_(count == 0 ? 1 : count), sizes_(buffers_.size(), 0) {}

// The SecureBuffers wipe themselves.
TBufferPipe::~TBufferPipe() = default;

uint8_t* TBufferPipe::AcquireEmpty() {
  std::unique_lock lock(mutex_);
  // With 3 buffers, 5 published and 2 released, the producer waits until one more is released.
  changed_.wait(lock, [this] { return cancelled_ || published_ - released_ < buffers_.size(); });
  if (cancelled_) {
    return nullptr;
  }
  // The buffer is the producer's until it is published; it is made at its first use, so that a
  // short stream never makes more than one.
  SecureBuffer& buffer = buffers_[published_ % buffers_.size()];
  // The consumer cannot reach this slot before Publish, so the allocation need not hold up the
  // other side.
  lock.unlock();
  if (buffer.size() != bufferSize_) {
    buffer.resize(bufferSize_);
  }
  return buffer.data();
}

void TBufferPipe::Publish(size_t size) {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
      return;
    }
    sizes_[published_ % buffers_.size()] = size;
    ++published_;
  }
  changed_.notify_all();
}

void TBufferPipe::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void TBufferPipe::Fail(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    closed_ = true;
  }
  changed_.notify_all();
}

const uint8_t* TBufferPipe::AcquireFull(size_t& size) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cancelled_ || closed_ || consumed_ < published_; });
  size = 0;
  if (cancelled_) {
    return nullptr;
  }
  // Checked before the error and the end, so buffers already published are still delivered after
  // Close or Fail.
  if (consumed_ < published_) {
    const size_t index = consumed_ % buffers_.size();
    // Taking a buffer does not free its slot; the producer can reuse it only after Release.
    ++consumed_;
    size = sizes_[index];
    return buffers_[index].data();
  }
  if (error_) {
    std::rethrow_exception(error_);
  }
  return nullptr;
}

void TBufferPipe::Release() {
  {
    std::lock_guard lock(mutex_);
    // A surplus call changes nothing, so released_ never passes consumed_.
    if (released_ < consumed_) {
      ++released_;
    }
  }
  changed_.notify_all();
}

void TBufferPipe::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool TBufferPipe::Cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

}  // namespace pelorin
