/*
 * Joins two ends of a local stream socket pair so packet code can be tested without a network. One
 * end is non-blocking: it returns 0 when the socket has nothing to give or no room, and leaves
 * waiting to the poll-based waits. The other end blocks, and reports trouble by throwing
 * std::runtime_error. Each end owns its descriptor and closes it on destruction.
 */
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "logclient/byte_source.h"
#include "logclient/errors.h"
#include "logclient/packet.h"
#include "logclient/transport.h"

namespace pelorin::testing {

// A transport over one end of a socket pair: the multiplexer without TCP or TLS. The test holds
// the other end (PipePeer).
class PipeTransport final : public TngTransport {
 public:
  explicit PipeTransport(int fd) : fd_(fd) { SetName("Pipe"); }
  ~PipeTransport() override {
    // Runs before the descriptor is closed and while this class's overrides can still be reached
    // by virtual calls; in a base destructor they no longer could.
    Close();
    ::close(fd_);
  }
  int WriteCalls() const { return write_calls_.load(); }
  // Shuts the socket down but keeps the descriptor open, so a thread blocked in poll wakes up and
  // the number cannot be reused under it.
  void Interrupt() override { ::shutdown(fd_, SHUT_RDWR); }

 protected:
  void Connect() override {}
  void Disconnect() override { ::shutdown(fd_, SHUT_RDWR); }
  size_t ReadSome(void* buffer, size_t count) override {
    const ssize_t n = ::recv(fd_, buffer, count, MSG_DONTWAIT);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) throw EIOTransportError("-", kTransportPeerClosed);
    // Zero means "nothing yet"; a peer that closed is reported by the exception above instead.
    if (errno == EAGAIN || errno == EINTR) return 0;
    throw EIOTransportError("pipe read failed", errno);
  }
  size_t WriteSome(const void* buffer, size_t count) override {
    // Counts attempts, including those that send nothing or throw.
    ++write_calls_;
    const ssize_t n = ::send(fd_, buffer, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EAGAIN || errno == EINTR) return 0;
    throw EIOTransportError("pipe write failed", errno == EPIPE ? kTransportPeerClosed : errno);
  }
  bool WaitForData(uint32_t milliseconds) override { return Poll(POLLIN, milliseconds); }
  bool WaitForWrite(uint32_t milliseconds) override { return Poll(POLLOUT, milliseconds); }

 private:
  bool Poll(short events, uint32_t milliseconds) {
    pollfd p{fd_, events, 0};
    // A hang-up also makes poll return 1, so a wait ends when the peer closes and the next read
    // reports it. A time-out and a failed poll both give false.
    return ::poll(&p, 1, static_cast<int>(milliseconds)) > 0;
  }
  int fd_;
  std::atomic<int> write_calls_{0};
};

// The test's end of the pair: reads the packets the multiplexer wrote, writes raw bytes.
class PipePeer final : public ByteSource {
 public:
  explicit PipePeer(int fd) : fd_(fd) {}
  ~PipePeer() override { ::close(fd_); }
  void ReadExact(void* data, size_t size) override {
    auto* out = static_cast<uint8_t*>(data);
    while (size > 0) {
      pollfd p{fd_, POLLIN, 0};
      // The five seconds apply to each chunk, not to the whole read.
      if (::poll(&p, 1, 5000) <= 0) throw std::runtime_error("peer: nothing to read");
      const ssize_t n = ::recv(fd_, out, size, 0);
      if (n <= 0) throw std::runtime_error("peer: closed");
      out += n;
      size -= static_cast<size_t>(n);
    }
  }
  TngPacketPtr ReadPacket() { return ReadPacketFrom(*this, TngLimits{}); }
  void Write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("peer: write failed");
      done += static_cast<size_t>(n);
    }
  }
  // The header carries length as given, unchecked against body, so a test can announce a size it
  // does not send.
  void WritePacket(uint8_t kind, uint16_t channel, uint8_t seq, int32_t length,
                   std::span<const uint8_t> body = {}) {
    std::vector<uint8_t> bytes(kPacketHeaderSize);
    EncodePacketHeader({kind, channel, seq, length}, bytes.data());
    bytes.insert(bytes.end(), body.begin(), body.end());
    Write(bytes);
  }
  // True when the other end closed (reads end) within the time.
  bool SeesClose(int milliseconds) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return false;
    char c;
    // Peeking leaves the byte for a later ReadExact. Unread data gives false, even if the other
    // end has closed behind it.
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }

 private:
  int fd_;
};

struct Pipe {
  std::unique_ptr<PipeTransport> transport;
  std::unique_ptr<PipePeer> peer;
};

inline Pipe MakePipe() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair");
  }
  return {std::make_unique<PipeTransport>(fds[0]), std::make_unique<PipePeer>(fds[1])};
}

}  // namespace pelorin::testing
