#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logclient/byte_source.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

class TngMultiIO;

// A byte-stream connection with write buffering and a read buffer, under the packet
// multiplexer. Derived classes give the connection itself (Connect ... WaitForWrite).
//
// Threads: one thread reads (Read, ReadAvailable, DataWaiting), writers are serialised by the
// owner's send lock, and Open/Close may come from either side.
class TngTransport : public ByteSource {
 public:
  static constexpr uint32_t kDefaultTimeout = 5000;
  // A buffered write that would make the buffer reach this size flushes it first.
  static constexpr size_t kWriteBufferCeiling = 65536;

  TngTransport();
  // Derived classes close the connection in their own destructors.
  ~TngTransport() override;
  TngTransport(const TngTransport&) = delete;
  TngTransport& operator=(const TngTransport&) = delete;

  // How long one chunk of a read or write (and a connect) waits for the connection, in ms.
  uint32_t Timeout() const { return timeout_.load(); }
  void SetTimeout(uint32_t milliseconds) { timeout_ = milliseconds; }

  void SetOnConnect(std::function<void(TngTransport&)> handler) {
    on_connect_ = std::move(handler);
  }
  void SetOnDisconnect(std::function<void(TngTransport&)> handler) {
    on_disconnect_ = std::move(handler);
  }

  TngMultiIO* Owner() const { return owner_; }
  bool Active() const { return active_.load(); }
  // True: Connect, then active and OnConnect. False: Disconnect, inactive, every request waiting
  // on the owner wakes without a reply, then OnDisconnect. No change: nothing happens.
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // Reads up to `count` bytes, waiting up to Timeout for each chunk; returns fewer when nothing
  // arrives in time. EIOTransportError "Transport is not open." (code 0) when inactive.
  size_t Read(void* buffer, size_t count);
  // Reads exactly `count` bytes; a chunk that does not come in time raises EIOTransportError
  // "Stream read error ...". The caller closes the connection: its framing is lost.
  void ReadExact(void* data, size_t size) override;
  std::span<const uint8_t> Available() override {
    return {read_buffer_.data() + read_position_, read_end_ - read_position_};
  }
  void Consume(size_t size) override { read_position_ += size; }
  // Reads what has arrived without waiting (possibly nothing).
  size_t ReadAvailable(void* buffer, size_t count);
  // True when bytes are buffered or arrive within the time.
  bool DataWaiting(uint32_t milliseconds);
  // True while a read of a packet's bytes waits for bytes that have not come (the reader is
  // stuck in the middle of a packet); tests wait for it instead of sleeping.
  bool WaitingMidPacket() const { return waiting_mid_packet_.load(); }

  // Writes (into the buffer when buffered); returns fewer bytes when the connection takes
  // nothing for Timeout. Any failure closes the transport and passes on.
  size_t Write(const void* buffer, size_t count);
  // Writes everything or raises EIOTransportError "Stream write error ..." (and closes).
  void WriteExact(const void* data, size_t size);
  // Sends the buffered bytes (unless discarding) and empties the buffer in every case.
  void Flush(bool discard = false);
  bool Buffered() const { return buffered_; }
  // Switching buffering off flushes.
  void SetBuffered(bool buffered);
  // Bytes the connection took so far (not those still buffered).
  uint64_t BytesSent() const { return bytes_sent_.load(); }
  // Bytes that came from the connection into the reader's hands so far (those a helper
  // received ahead count once the reader takes them); a waiting request whose reply they
  // belong to has been told that its data is arriving.
  uint64_t BytesReceived() const { return bytes_received_.load(); }

  const std::string& Host() const { return host_; }
  const std::string& Port() const { return port_; }
  void SetHost(std::string host) { host_ = std::move(host); }
  void SetPort(std::string port) { port_ = std::move(port); }
  const std::string& Name() const { return name_; }

  // The server side: bind and listen; accept one connection (nothing on time-out).
  virtual void Listen();
  virtual std::unique_ptr<TngTransport> Accept(uint32_t timeout);
  virtual std::string GetLocalAddress() const { return {}; }
  // Shuts the connection down without releasing it, so that a thread waiting on it returns at
  // once (its next read sees the end). Safe from any thread; the transport stays active until
  // closed.
  virtual void Interrupt() {}

 protected:
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  // Up to `count` bytes; 0 when nothing has arrived yet (not an end: the end raises).
  virtual size_t ReadSome(void* buffer, size_t count) = 0;
  // Up to `count` bytes; 0 when the connection takes nothing right now.
  virtual size_t WriteSome(const void* buffer, size_t count) = 0;
  virtual bool WaitForData(uint32_t milliseconds) = 0;
  virtual bool WaitForWrite(uint32_t milliseconds) = 0;

  // Reading ahead: while a large packet body is taken apart, a helper thread receives (and
  // decrypts) the next chunks, so that the two overlap. A transport that can do it gives a wait
  // for data that StopWaiting, called from another thread, ends early (returning false).
  // PrepareReadAhead readies that before each helper starts; false: no reading ahead.
  virtual bool PrepareReadAhead() { return false; }
  virtual bool WaitForDataUnlessStopped(std::chrono::microseconds wait) {
    return WaitForData(
        static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
  }
  virtual void StopWaiting() {}
  // Ends a helper that reads ahead, if one runs: it is joined, and what it received beyond what
  // was read stays buffered. Derived classes call it before they close in their destructors.
  void EndReadAhead() noexcept;
  // Ends the helper and keeps the bytes it received beyond what was read in the read buffer.
  void KeepReadAheadBytes();

  void SetName(std::string name) { name_ = std::move(name); }
  // For a transport made active by Accept.
  void MarkAccepted() { active_ = true; }

 private:
  friend class TngMultiIO;
  void SetOwner(TngMultiIO* owner) { owner_ = owner; }
  // The channel and sequence number of the packet whose body is being read (for the waiter's
  // data-arriving flag), or none.
  // The end of a body also ends any reading ahead.
  void SetCurrentPacket(bool reading, uint16_t channel = 0, uint8_t seq = 0);
  void NoteChunkRead(size_t size);
  // Refills the read buffer from the helper's next chunk; false when none came in time.
  bool TakeReadAheadChunk();
  void StartReadAhead();
  // Closing in two steps, for a reader that reports why it closes: the connection goes first,
  // the waiting requests wake afterwards (so they find the reason queued and the transport
  // closed). Deactivate returns whether it was active.
  bool Deactivate();
  void AnnounceClosed();
  size_t WriteUnbuffered(const void* buffer, size_t count);
  void EnsureActive() const;

  std::atomic<uint32_t> timeout_{kDefaultTimeout};
  std::function<void(TngTransport&)> on_connect_;
  std::function<void(TngTransport&)> on_disconnect_;
  TngMultiIO* owner_ = nullptr;
  bool reading_body_ = false;
  std::atomic<bool> waiting_mid_packet_{false};
  uint16_t current_channel_ = 0;
  uint8_t current_seq_ = 0;
  // Bytes of the current body received so far: reading ahead starts past a threshold.
  size_t body_received_ = 0;
  bool read_ahead_tried_ = false;
  class ReadAhead;
  std::unique_ptr<ReadAhead> read_ahead_;
  bool buffered_ = false;
  SecureBuffer write_buffer_;
  std::vector<uint8_t> read_buffer_;
  size_t read_position_ = 0;
  size_t read_end_ = 0;
  std::atomic<bool> active_{false};
  std::mutex state_mutex_;
  std::atomic<uint64_t> bytes_sent_{0};
  std::atomic<uint64_t> bytes_received_{0};
  std::string host_;
  std::string port_;
  std::string name_ = "Unknown";
};

}  // namespace pelorin
