#include "logclient/transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logclient/errors.h"
#include "logclient/multi_io.h"

namespace pelorin {

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
const char kNotOpen[] = "Transport is not open.";

}  // namespace

TngTransport::TngTransport() = default;

TngTransport::~TngTransport() { write_buffer_.clear(); }

void TngTransport::EnsureActive() const {
  if (!active_) {
    throw EIOTransportError(kNotOpen, 0);
  }
}

void TngTransport::SetActive(bool active) {
  if (!active) {
    if (Deactivate()) {
      AnnounceClosed();
    }
    return;
  }
  std::function<void(TngTransport&)> handler;
  {
    std::lock_guard lock(state_mutex_);
    if (active_) {
      return;
    }
    // A new connection starts with nothing left over from the last one.
    read_position_ = read_end_ = 0;
    Connect();
    active_ = true;
    handler = on_connect_;
  }
  if (handler) {
    handler(*this);
  }
}

bool TngTransport::Deactivate() {
  std::lock_guard lock(state_mutex_);
  if (!active_) {
    return false;
  }
  try {
    Disconnect();
  } catch (...) {
    // Closing cannot fail for the caller: the connection is gone either way.
  }
  active_ = false;
  return true;
}

void TngTransport::AnnounceClosed() {
  if (owner_ != nullptr) {
    owner_->CompletePending(0, 0, nullptr);
  }
  if (on_disconnect_) {
    on_disconnect_(*this);
  }
}

void TngTransport::NoteChunkRead() {
  if (reading_body_ && owner_ != nullptr) {
    owner_->MarkDataArriving(current_channel_, current_seq_);
  }
}

size_t TngTransport::Read(void* buffer, size_t count) {
  EnsureActive();
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // Try first, wait only when nothing is there: during a large reply the next bytes are
  // usually waiting already.
  while (done < count) {
    if (read_position_ < read_end_) {
      const size_t n = std::min(count - done, read_end_ - read_position_);
      std::memcpy(out + done, read_buffer_.data() + read_position_, n);
      read_position_ += n;
      done += n;
      continue;
    }
    size_t n = 0;
    if (count - done >= kReadBufferSize) {
      // Large reads go straight into the caller's memory.
      n = ReadSome(out + done, count - done);
      done += n;
    } else {
      if (read_buffer_.size() < kReadBufferSize) {
        read_buffer_.resize(kReadBufferSize);
      }
      read_position_ = 0;
      read_end_ = n = ReadSome(read_buffer_.data(), read_buffer_.size());
    }
    if (n > 0) {
      NoteChunkRead();
      continue;
    }
    // Nothing there (or bytes that held no data yet): wait for the next chunk.
    if (!WaitForData(Timeout())) {
      return done;
    }
  }
  return done;
}

void TngTransport::ReadExact(void* data, size_t size) {
  // Most reads of the packet and variant readers are a few bytes out of the buffer.
  if (size == 0) {
    return;
  }
  if (read_end_ - read_position_ >= size && active_.load(std::memory_order_relaxed)) {
    std::memcpy(data, read_buffer_.data() + read_position_, size);
    read_position_ += size;
    return;
  }
  if (Read(data, size) != size) {
    throw EIOTransportError(
        "Stream read error: nothing received for " + std::to_string(Timeout()) + " ms.", ETIMEDOUT);
  }
}

size_t TngTransport::ReadAvailable(void* buffer, size_t count) {
  EnsureActive();
  if (read_position_ >= read_end_) {
    if (read_buffer_.size() < kReadBufferSize) {
      read_buffer_.resize(kReadBufferSize);
    }
    read_position_ = 0;
    read_end_ = ReadSome(read_buffer_.data(), read_buffer_.size());
  }
  const size_t n = std::min(count, read_end_ - read_position_);
  if (n == 0) {
    return 0;
  }
  std::memcpy(buffer, read_buffer_.data() + read_position_, n);
  read_position_ += n;
  return n;
}

bool TngTransport::DataWaiting(uint32_t milliseconds) {
  if (read_position_ < read_end_) {
    return true;
  }
  return WaitForData(milliseconds);
}

size_t TngTransport::WriteUnbuffered(const void* buffer, size_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    // Try first: the connection usually takes the bytes at once, and waiting costs a call.
    size_t n = WriteSome(in + done, count - done);
    if (n == 0) {
      if (!WaitForWrite(Timeout())) {
        return done;
      }
      n = WriteSome(in + done, count - done);
    }
    done += n;
    bytes_sent_ += n;
  }
  return done;
}

size_t TngTransport::Write(const void* buffer, size_t count) {
  EnsureActive();
  try {
    if (buffered_) {
      if (write_buffer_.size() + count >= kWriteBufferCeiling) {
        Flush(false);
      }
      if (count < kWriteBufferCeiling) {
        write_buffer_.append(buffer, count);
        return count;
      }
    }
    return WriteUnbuffered(buffer, count);
  } catch (...) {
    Close();
    throw;
  }
}

void TngTransport::WriteExact(const void* data, size_t size) {
  if (Write(data, size) != size) {
    Close();
    throw EIOTransportError(
        "Stream write error: nothing could be sent for " + std::to_string(Timeout()) + " ms.",
        ETIMEDOUT);
  }
}

void TngTransport::Flush(bool discard) {
  if (write_buffer_.empty()) {
    return;
  }
  // The buffer is emptied (and wiped) whatever happens; its capacity stays for the next packet.
  struct Clear {
    SecureBuffer& buffer;
    ~Clear() { buffer.resize(0); }
  } clear{write_buffer_};
  if (discard) {
    return;
  }
  EnsureActive();
  size_t sent = 0;
  try {
    sent = WriteUnbuffered(write_buffer_.data(), write_buffer_.size());
  } catch (...) {
    Close();
    throw;
  }
  if (sent != write_buffer_.size()) {
    Close();
    throw EIOTransportError(
        "Stream write error: nothing could be sent for " + std::to_string(Timeout()) + " ms.",
        ETIMEDOUT);
  }
}

void TngTransport::SetBuffered(bool buffered) {
  if (buffered_ && !buffered) {
    Flush(false);
  }
  buffered_ = buffered;
}

void TngTransport::Listen() {
  throw EIOTransportError("Listening is not supported by " + name_ + ".");
}

std::unique_ptr<TngTransport> TngTransport::Accept(uint32_t) {
  throw EIOTransportError("Accepting is not supported by " + name_ + ".");
}

}  // namespace pelorin
