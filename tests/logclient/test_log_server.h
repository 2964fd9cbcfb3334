#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "logclient/packet.h"
#include "logclient/variant.h"
#include "test_pki.h"

namespace pelorin::testing {

// A method of the test server fails with this: the server reports it on channel 8, then
// answers the call with an empty result.
struct ServerError {
  std::string message;
  int32_t code = 0;
};

class TestLogServer;

// One client connection on the server side. Its calls run on the connection's own thread.
class ServerSession {
 public:
  size_t Index() const { return index_; }
  void SendRaw(std::span<const uint8_t> bytes);
  void SendPacket(uint8_t kind, uint16_t channel, uint8_t seq, int32_t length,
                  std::span<const uint8_t> body = {});
  void SendVariant(uint16_t channel, uint8_t seq, const TVariant& value);
  void SendError(const std::string& message, int32_t code);
  // TLS 1.3 session tickets: records that carry no data for the client.
  void SendSessionTickets(int count);
  // Ends the connection gracefully: TLS close notification, then the end of the stream.
  void Close();
  bool Closed() const { return closed_; }
  // What the client told about itself.
  const std::string& ComputerName() const { return computer_; }
  const std::string& AppName() const { return app_name_; }

 private:
  friend class TestLogServer;
  ServerSession(TestLogServer& server, size_t index, int fd, void* ssl)
      : server_(server), index_(index), fd_(fd), ssl_(ssl) {}
  TestLogServer& server_;
  size_t index_;
  int fd_;
  void* ssl_;  // SSL*
  bool closed_ = false;
  std::string computer_;
  std::string app_name_;
  std::string log_database_;  // the database named by "ConnectLog"
};

// A log server on 127.0.0.1 (a free port) that speaks the remote-call protocol over TLS (or
// plain TCP), records what it receives and answers hello, client information, login, attach and
// method calls. Besides "Echo" it offers the log service: "ConnectLog", "LogAction", "GetLog".
class TestLogServer {
 public:
  struct Options {
    bool tls = true;
    const testing_pki::CertifiedKey* identity = nullptr;  // default: the valid server key
    std::string log_password = "log server secret";
    // Where the server listens: an IPv4 loopback address and a port (0: a free one).
    std::string address = "127.0.0.1";
    uint16_t port = 0;
  };
  struct Received {
    size_t connection;
    TngPacket packet;
  };
  struct Call {
    size_t connection;
    std::string method;
    TVariant arguments;
    bool wait;
  };
  struct LogRow {
    double date;
    int32_t code;
    std::string user_guid;
    TVariant user_name64;
    TVariant item_guid;
    TVariant field_id;
    std::string computer;
    std::string ip;
    TVariant text;
  };
  // Runs before the standard answer to each packet; true when it answered (or chose not to).
  using Interceptor = std::function<bool(ServerSession&, const TngPacket&)>;
  using Method = std::function<TVariant(ServerSession&, const TSafeArray& arguments)>;

  TestLogServer() : TestLogServer(Options{}) {}
  explicit TestLogServer(Options options);
  ~TestLogServer();

  uint16_t Port() const { return port_; }
  std::string PortText() const { return std::to_string(port_); }
  void SetInterceptor(Interceptor interceptor);
  void SetMethod(const std::string& name, Method method);

  std::vector<Received> ReceivedPackets();
  std::vector<Call> Calls();
  std::vector<LogRow> LogRows();
  // Puts a row into the server's log, as if an action had been logged earlier.
  void AddLogRow(LogRow row);
  size_t ConnectionCount();
  size_t HandshakeFailures();
  // The host names the clients sent in their TLS hello (SNI), one per TLS connection.
  std::vector<std::string> ServerNames();
  // Waits until that many connections ended; false on time-out.
  bool WaitForClosedConnections(size_t count, int milliseconds);
  // Runs the action on the connection's thread (between packets).
  void RunOnSession(size_t index, std::function<void(ServerSession&)> action);

 private:
  friend class ServerSession;
  struct Connection;
  void AcceptLoop();
  void Serve(Connection& connection);
  void Answer(ServerSession& session, const TngPacket& packet);
  TVariant CallLogService(ServerSession& session, const std::string& method,
                          const TSafeArray& arguments, bool& handled);

  Options options_;
  void* ctx_ = nullptr;  // SSL_CTX*
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  bool stop_ = false;
  std::thread accept_thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Connection>> connections_;
  size_t closed_ = 0;
  size_t handshake_failures_ = 0;
  std::vector<std::string> server_names_;
  Interceptor interceptor_;
  std::map<std::string, Method> methods_;
  std::vector<Received> received_;
  std::vector<Call> calls_;
  std::vector<LogRow> rows_;
};

}  // namespace pelorin::testing
