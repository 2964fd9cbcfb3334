#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "logclient/transport.h"
#include "platform/files/checked_io.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

// The transport of the action-log client: a non-blocking TCP socket, optionally with TLS
// (OpenSSL). Failures raise EIOTransportError:
//   peer closed (0 bytes read, TLS close)       -1  "-"
//   connection reset or broken                  -1  "TCP/IP socket error -1: <system text>"
//   other socket error                          errno "TCP/IP socket error <errno>: <text>"
//   TLS error                                   reason "SSL error: <TLS text>"
//   handshake failed without a TLS error        -2  "SSL connection failure."
//
// As a TLS client it trusts only the CA certificates it is given (never the system's store, so
// no CA fails closed), checks the host name or IP address against the server's certificate,
// sends the name as SNI, and accepts TLS 1.2 or later. Writes never raise SIGPIPE. Reads treat
// records that carry no data (TLS 1.3 session tickets) as "nothing yet", so a reader is never
// parked on them.
class TngTCPTransport : public TngTransport {
 public:
  TngTCPTransport();
  ~TngTCPTransport() override;

  bool UseSSL() const { return use_ssl_; }
  void SetUseSSL(bool value) { use_ssl_ = value; }
  // PEM text of the certificates that the server's certificate must chain to (every
  // certificate in the text is trusted; nothing else is).
  void SetCaCertificates(std::string pem) { ca_pem_ = std::move(pem); }
  // Server side: the certificate chain and private key (PEM) that accepted connections present.
  void SetServerCertificate(std::string certificate_chain_pem, SecureBuffer private_key_pem);

  void Listen() override;
  std::unique_ptr<TngTransport> Accept(uint32_t timeout) override;
  std::string GetLocalAddress() const override;
  // Port of the local end (of the listening socket after Listen); 0 when there is none.
  uint16_t LocalPort() const;
  void Interrupt() override;

 protected:
  void Connect() override;
  void Disconnect() override;
  size_t ReadSome(void* buffer, size_t count) override;
  size_t WriteSome(const void* buffer, size_t count) override;
  bool WaitForData(uint32_t milliseconds) override;
  bool WaitForWrite(uint32_t milliseconds) override;
  bool PrepareReadAhead() override;
  bool WaitForDataUnlessStopped(std::chrono::microseconds wait) override;
  void StopWaiting() override;

 private:
  struct Connection;
  struct ServerContext;
  std::shared_ptr<Connection> Current() const;
  std::shared_ptr<Connection> CurrentOrThrow() const;
  void Handshake(Connection& connection, bool server, uint32_t milliseconds);
  // `wake`: a descriptor whose readiness ends the wait early (false), or -1.
  bool WaitFor(Connection& connection, bool for_write, std::chrono::microseconds wait,
               int wake = -1);

  bool use_ssl_ = false;
  std::string ca_pem_;
  std::string server_chain_pem_;
  SecureBuffer server_key_pem_;
  std::shared_ptr<ServerContext> server_context_;
  mutable std::mutex connection_mutex_;
  std::shared_ptr<Connection> connection_;
  UniqueFd listen_fd_;
  // Made readable by StopWaiting, to end a read-ahead helper's wait.
  UniqueFd wake_fd_;
};

}  // namespace pelorin
