#include "logclient/transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>

#include "logclient/errors.h"
#include "logclient/multi_io.h"

namespace pelorin {

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
// A body that has brought this many bytes is large: its next chunks are received ahead.
constexpr size_t kReadAheadAfter = 256 * 1024;
// Chunks of this size are handed over (few hand-overs, so few wake-ups of the reader), at most
// this many at a time.
constexpr size_t kReadAheadChunkSize = 256 * 1024;
constexpr size_t kReadAheadChunks = 8;
// A chunk that has bytes but is not full waits this long for more before it is handed over:
// during a large body the next bytes come sooner, at its end this is all it costs.
constexpr std::chrono::microseconds kReadAheadLinger{200};
// A part-filled chunk is handed over to a reader that waits for it once its first bytes are
// this old.
constexpr std::chrono::milliseconds kReadAheadMaxAge{5};
const char kNotOpen[] = "Transport is not open.";

}  // namespace

// The helper thread that receives ahead of the reader, and the chunks it hands over. Only the
// helper calls ReadSome and WaitForDataUnlessStopped while it runs; the reader takes chunks.
class TngTransport::ReadAhead {
 public:
  struct Chunk {
    std::vector<uint8_t> bytes;
    size_t size = 0;
  };

  explicit ReadAhead(TngTransport& transport) : transport_(transport) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ReadAhead() { Stop(); }

  // The next chunk into `buffer` (whose old bytes are recycled); false when the helper ended
  // without one (nothing arrived in time). A failure of the helper is raised here.
  bool Take(std::vector<uint8_t>& buffer, size_t& size) {
    std::unique_lock lock(mutex_);
    reader_waiting_ = true;
    transport_.waiting_mid_packet_ = chunks_.empty() && !finished_;
    chunk_ready_.wait(lock, [this] { return !chunks_.empty() || finished_; });
    transport_.waiting_mid_packet_ = false;
    reader_waiting_ = false;
    if (chunks_.empty()) {
      if (error_) {
        std::rethrow_exception(error_);
      }
      return false;
    }
    Chunk chunk = std::move(chunks_.front());
    chunks_.pop_front();
    buffer.swap(chunk.bytes);
    size = chunk.size;
    if (chunk.bytes.size() == kReadAheadChunkSize) {
      spare_.push_back(std::move(chunk.bytes));
    }
    if (helper_waiting_) {
      room_.notify_one();
    }
    return true;
  }

  // Ends the helper (it hands over what it has) and returns every chunk not taken, in order.
  std::deque<Chunk> Stop() {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stop_ = true;
      }
      room_.notify_one();
      transport_.StopWaiting();
      thread_.join();
    }
    return std::move(chunks_);
  }

 private:
  void Run() {
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock lock(mutex_);
        helper_waiting_ = true;
        room_.wait(lock, [this] { return chunks_.size() < kReadAheadChunks || stop_; });
        helper_waiting_ = false;
        if (stop_) {
          break;
        }
        if (!spare_.empty()) {
          chunk.bytes = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (chunk.bytes.size() != kReadAheadChunkSize) {
        chunk.bytes.resize(kReadAheadChunkSize);
      }
      bool more = true;
      try {
        more = Fill(chunk);
      } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
        more = false;
      }
      std::lock_guard lock(mutex_);
      if (chunk.size != 0) {
        chunks_.push_back(std::move(chunk));
      }
      if (!more) {
        break;
      }
      if (reader_waiting_) {
        chunk_ready_.notify_one();
      }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    chunk_ready_.notify_one();
  }

  // Receives into the chunk until it is full or no more comes for a moment; false when the
  // helper must end (stopped, or nothing came for the transport's time-out).
  bool Fill(Chunk& chunk) {
    std::chrono::steady_clock::time_point first_byte;
    while (chunk.size < chunk.bytes.size()) {
      const size_t n =
          transport_.ReadSome(chunk.bytes.data() + chunk.size, chunk.bytes.size() - chunk.size);
      if (n > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (chunk.size == 0) {
          first_byte = now;
        }
        chunk.size += n;
        // Bytes that come steadily but slowly still reach a waiting reader soon (and so keep
        // its deadline moving), not only once a whole chunk has built up.
        if (now - first_byte >= kReadAheadMaxAge && ReaderWaiting()) {
          return !stopping();
        }
        continue;
      }
      if (stopping()) {
        return false;
      }
      if (chunk.size > 0) {
        if (!transport_.WaitForDataUnlessStopped(kReadAheadLinger)) {
          return !stopping();
        }
        continue;
      }
      if (!transport_.WaitForDataUnlessStopped(std::chrono::milliseconds(transport_.Timeout()))) {
        return false;
      }
    }
    return !stopping();
  }

  bool ReaderWaiting() {
    std::lock_guard lock(mutex_);
    return reader_waiting_;
  }

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  TngTransport& transport_;
  std::mutex mutex_;
  std::condition_variable chunk_ready_;
  std::condition_variable room_;
  std::deque<Chunk> chunks_;
  std::vector<std::vector<uint8_t>> spare_;
  std::exception_ptr error_;
  bool stop_ = false;
  bool finished_ = false;
  bool reader_waiting_ = false;
  bool helper_waiting_ = false;
  std::thread thread_;
};

TngTransport::TngTransport() = default;

TngTransport::~TngTransport() {
  EndReadAhead();
  write_buffer_.clear();
}

void TngTransport::SetCurrentPacket(bool reading, uint16_t channel, uint8_t seq) {
  if (!reading) {
    EndReadAhead();
  }
  reading_body_ = reading;
  current_channel_ = channel;
  current_seq_ = seq;
  body_received_ = 0;
  read_ahead_tried_ = false;
}

void TngTransport::StartReadAhead() {
  if (PrepareReadAhead()) {
    try {
      read_ahead_ = std::make_unique<ReadAhead>(*this);
    } catch (const std::system_error&) {
      // No thread to be had: the body is received on this thread, as a small one is.
    }
  }
  // Asked once per body.
  read_ahead_tried_ = true;
}

void TngTransport::EndReadAhead() noexcept {
  if (!read_ahead_) {
    return;
  }
  try {
    KeepReadAheadBytes();
  } catch (...) {
    // The bytes received ahead are lost, so the stream is out of step: the connection ends.
    read_ahead_.reset();
    read_position_ = read_end_ = 0;
    try {
      Deactivate();
    } catch (...) {
    }
  }
}

void TngTransport::KeepReadAheadBytes() {
  std::deque<ReadAhead::Chunk> left = read_ahead_->Stop();
  read_ahead_.reset();
  // Bytes beyond the body (the start of the next packet) stay in the read buffer.
  size_t extra = 0;
  for (const ReadAhead::Chunk& chunk : left) {
    extra += chunk.size;
  }
  if (extra == 0) {
    return;
  }
  std::vector<uint8_t> joined;
  joined.reserve(std::max(kReadBufferSize, read_end_ - read_position_ + extra));
  joined.insert(joined.end(), read_buffer_.begin() + static_cast<ptrdiff_t>(read_position_),
                read_buffer_.begin() + static_cast<ptrdiff_t>(read_end_));
  for (const ReadAhead::Chunk& chunk : left) {
    joined.insert(joined.end(), chunk.bytes.begin(),
                  chunk.bytes.begin() + static_cast<ptrdiff_t>(chunk.size));
  }
  bytes_received_ += extra;
  read_position_ = 0;
  read_end_ = joined.size();
  joined.resize(std::max(joined.size(), kReadBufferSize));
  read_buffer_ = std::move(joined);
}

bool TngTransport::TakeReadAheadChunk() {
  read_position_ = 0;
  read_end_ = 0;
  return read_ahead_->Take(read_buffer_, read_end_);
}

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

void TngTransport::NoteChunkRead(size_t size) {
  if (reading_body_) {
    body_received_ += size;
    if (owner_ != nullptr) {
      owner_->MarkDataArriving(current_channel_, current_seq_);
    }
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
    if (read_ahead_) {
      if (!TakeReadAheadChunk()) {
        return done;
      }
      NoteChunkRead(read_end_);
      bytes_received_ += read_end_;
      continue;
    }
    if (reading_body_ && !read_ahead_tried_ && body_received_ >= kReadAheadAfter) {
      StartReadAhead();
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
      NoteChunkRead(n);
      bytes_received_ += n;
      continue;
    }
    // Nothing there (or bytes that held no data yet): wait for the next chunk.
    waiting_mid_packet_ = true;
    const bool arrived = WaitForData(Timeout());
    waiting_mid_packet_ = false;
    if (!arrived) {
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
    bytes_received_ += read_end_;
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
