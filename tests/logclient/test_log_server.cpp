/*
 * Runs a small log server for tests, over TLS or plain TCP. An accept thread gives each client a
 * Connection with its own thread, and Serve loops there: it runs queued actions, reads a packet,
 * records it, offers it to the interceptor and otherwise has Answer reply. Calls go to a
 * registered method first, then to Echo, then to the built-in log service, which keeps its rows in
 * memory. mutex_ guards the state shared with the test; interceptors and methods run without it,
 * so they may use the server's own accessors. The destructor stops and joins all the threads.
 */
#include "test_log_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "crypto/password_digest.h"
#include "logclient/byte_source.h"
#include "logclient/client_packets.h"
#include "logclient/variant_codec.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin::testing {

namespace {

SSL* AsSsl(void* p) { return static_cast<SSL*>(p); }

// SIGPIPE from writing to a client that is gone must only end this thread's write; the client
// side of the tests keeps the default action so that a SIGPIPE there would show.
void BlockSigpipeInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Reads from the session's connection, blocking (with the socket's receive time-out).
class SessionSource final : public ByteSource {
 public:
  SessionSource(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  void ReadExact(void* data, size_t size) override {
    auto* out = static_cast<uint8_t*>(data);
    while (size > 0) {
      const int n = ssl_ != nullptr ? SSL_read(ssl_, out, static_cast<int>(size))
                                    : static_cast<int>(::recv(fd_, out, size, 0));
      // Covers a close, an error and the receive time-out set in AcceptLoop alike; Serve catches
      // the exception and ends the connection.
      if (n <= 0) {
        throw std::runtime_error("client gone");
      }
      out += n;
      size -= static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  SSL* ssl_;
};

// Days since 30 December 1899, with the time as a fraction. 25569 is the Unix epoch in that count,
// so noon UTC on 2 January 1970 gives 25569 + 1.5 = 25570.5.
double OleNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return 25569.0 + std::chrono::duration<double>(now).count() / 86400.0;
}

// Reads a length byte and that many characters, cut to what the body holds: for the bytes 5, 'a',
// 'b' at offset 0 the length is min(5, 3 - 0 - 1) = 2, giving "ab". An offset past the end gives
// an empty string.
std::string ShortString(const std::vector<uint8_t>& body, size_t offset) {
  if (offset >= body.size()) return {};
  const size_t length = std::min<size_t>(body[offset], body.size() - offset - 1);
  return std::string(reinterpret_cast<const char*>(body.data() + offset + 1), length);
}

}  // namespace

// Stays in connections_ until the server is destroyed, so indexes and the pointer held by the
// thread remain valid after the client has gone. Where both locks are needed, mutex_ is taken
// before actions_mutex.
struct TestLogServer::Connection {
  std::unique_ptr<ServerSession> session;
  std::thread thread;
  int fd = -1;
  std::mutex actions_mutex;
  std::deque<std::function<void(ServerSession&)>> actions;
};

// ---- session --------------------------------------------------------------------------------

void ServerSession::SendRaw(std::span<const uint8_t> bytes) {
  // After Close every send is silently dropped.
  if (closed_) return;
  if (ssl_ != nullptr) {
    if (!bytes.empty()) SSL_write(AsSsl(ssl_), bytes.data(), static_cast<int>(bytes.size()));
  } else {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
}

// Header and body go out through one SendRaw call. The length is written as given and not compared
// with the body.
void ServerSession::SendPacket(uint8_t kind, uint16_t channel, uint8_t seq, int32_t length,
                               std::span<const uint8_t> body) {
  std::vector<uint8_t> bytes(kPacketHeaderSize);
  EncodePacketHeader({kind, channel, seq, length}, bytes.data());
  bytes.insert(bytes.end(), body.begin(), body.end());
  SendRaw(bytes);
}

void ServerSession::SendVariant(uint16_t channel, uint8_t seq, const TVariant& value) {
  SecureBuffer body;
  // The qualification is needed: inside this class the plain name finds the member function, not
  // the encoder.
  pelorin::SendVariant(value, true, body);
  SendPacket(kPacketVariant, channel, seq, kVariantPacketLength, body.span());
}

// Sent on its own channel with sequence 0, so it is not tied to a call; Answer sends the call's
// reply separately.
void ServerSession::SendError(const std::string& message, int32_t code) {
  SendVariant(kChannelError, 0,
              TVariant::ArrayOf({TVariant::OleStr(message), TVariant::Integer(code)}));
}

void ServerSession::SendSessionTickets(int count) {
  if (ssl_ == nullptr || closed_) return;
  for (int i = 0; i < count; ++i) SSL_new_session_ticket(AsSsl(ssl_));
  // SSL_new_session_ticket only queues a ticket; this call writes the queued ones out now instead
  // of with the next data.
  SSL_do_handshake(AsSsl(ssl_));
}

// Closes only the sending side. The client sees the end of the stream, while Serve goes on reading
// until the client closes too or a read fails.
void ServerSession::Close() {
  if (closed_) return;
  closed_ = true;
  if (ssl_ != nullptr) {
    SSL_shutdown(AsSsl(ssl_));
  }
  ::shutdown(fd_, SHUT_WR);
}

// ---- server ---------------------------------------------------------------------------------

TestLogServer::TestLogServer(Options options) : options_(std::move(options)) {
  if (options_.identity == nullptr) {
    options_.identity = &testing_pki::Pki().server;
  }
  // Serve looks at ctx_ to choose between TLS and plain TCP, so it is set only here.
  if (options_.tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    BIO* cert_bio = BIO_new_mem_buf(options_.identity->certificate_pem.data(),
                                    static_cast<int>(options_.identity->certificate_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    BIO_free(cert_bio);
    BIO* key_bio = BIO_new_mem_buf(options_.identity->key_pem.data(),
                                   static_cast<int>(options_.identity->key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    if (cert == nullptr || key == nullptr || SSL_CTX_use_certificate(ctx, cert) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, key) != 1) {
      throw std::runtime_error("test server: certificate");
    }
    // The context holds its own references to the certificate and key, so the local ones can be
    // released.
    X509_free(cert);
    EVP_PKEY_free(key);
    ctx_ = ctx;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1) {
    throw std::runtime_error("test server: address " + options_.address);
  }
  address.sin_port = htons(options_.port);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("test server: listen");
  }
  // With port 0 the system picks a free port, so the real number has to be read back after bind.
  socklen_t length = sizeof(address);
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last because the thread uses the listening socket and the context. Clients that
  // connect before it runs wait in the listen backlog.
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

TestLogServer::~TestLogServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // Wakes session threads that are blocked reading, which could otherwise wait out their receive
    // time-out.
    for (auto& c : connections_) {
      ::shutdown(c->fd, SHUT_RDWR);
    }
  }
  // The accept thread adds to connections_, so it must end before the list is walked without the
  // lock. The lock cannot be held over the joins, since Serve takes it on its way out.
  accept_thread_.join();
  for (auto& c : connections_) {
    if (c->thread.joinable()) c->thread.join();
  }
  ::close(listen_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// Applies from the next packet on. Serve works on a copy, so the previous interceptor may still be
// running when this returns.
void TestLogServer::SetInterceptor(Interceptor interceptor) {
  std::lock_guard lock(mutex_);
  interceptor_ = std::move(interceptor);
}

// Replaces an earlier method of the same name and takes precedence over Echo and the built-in log
// methods.
void TestLogServer::SetMethod(const std::string& name, Method method) {
  std::lock_guard lock(mutex_);
  methods_[name] = std::move(method);
}

std::vector<TestLogServer::Received> TestLogServer::ReceivedPackets() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<TestLogServer::Call> TestLogServer::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<TestLogServer::LogRow> TestLogServer::LogRows() {
  std::lock_guard lock(mutex_);
  return rows_;
}

void TestLogServer::AddLogRow(LogRow row) {
  std::lock_guard lock(mutex_);
  rows_.push_back(std::move(row));
}

size_t TestLogServer::ConnectionCount() {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::vector<std::string> TestLogServer::ServerNames() {
  std::lock_guard lock(mutex_);
  return server_names_;
}

size_t TestLogServer::HandshakeFailures() {
  std::lock_guard lock(mutex_);
  return handshake_failures_;
}

// Counts all connections ended since the server started, not since this call. Returns false if the
// time runs out first.
bool TestLogServer::WaitForClosedConnections(size_t count, int milliseconds) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return closed_ >= count; });
}

// Only queues the action; the session's own thread runs it between packets, so the SSL object
// stays with one thread. An index not yet accepted throws std::out_of_range, and an action queued
// after the connection ended is not run.
void TestLogServer::RunOnSession(size_t index, std::function<void(ServerSession&)> action) {
  std::lock_guard lock(mutex_);
  Connection& c = *connections_.at(index);
  std::lock_guard actions_lock(c.actions_mutex);
  c.actions.push_back(std::move(action));
}

void TestLogServer::AcceptLoop() {
  BlockSigpipeInThisThread();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd p{listen_fd_, POLLIN, 0};
    // The short wait lets the loop notice stop_ within about 20 ms.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A stuck client must not hang the tests.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // Held to the end of the pass, so the index given to the session always matches its place in
    // connections_.
    std::lock_guard lock(mutex_);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection* raw = connection.get();
    const size_t index = connections_.size();
    connection->session.reset(new ServerSession(*this, index, fd, nullptr));
    connections_.push_back(std::move(connection));
    raw->thread = std::thread([this, raw] { Serve(*raw); });
  }
}

void TestLogServer::Serve(Connection& connection) {
  BlockSigpipeInThisThread();
  ServerSession& session = *connection.session;
  SSL* ssl = nullptr;
  bool ok = true;
  if (ctx_ != nullptr) {
    ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, connection.fd);
    const bool accepted = SSL_accept(ssl) == 1;
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::lock_guard lock(mutex_);
    // One entry per TLS handshake, failed ones included; empty when the client sent no server
    // name.
    server_names_.push_back(name != nullptr ? name : "");
    if (!accepted) {
      ok = false;
      ++handshake_failures_;
    }
    session.ssl_ = ssl;
  }
  SessionSource source(connection.fd, ssl);
  while (ok) {
    {
      std::deque<std::function<void(ServerSession&)>> actions;
      {
        std::lock_guard lock(connection.actions_mutex);
        // Swapped out so the actions run without the lock and may queue more, which run on the
        // next pass.
        actions.swap(connection.actions);
      }
      for (auto& action : actions) action(session);
    }
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
    }
    // OpenSSL may already have taken bytes off the socket, and poll cannot see those. Without this
    // check a packet that arrived together with the previous one would wait until the client sent
    // more.
    const bool buffered = ssl != nullptr && SSL_has_pending(ssl);
    if (!buffered) {
      pollfd p{connection.fd, POLLIN, 0};
      // An idle connection comes round every 10 ms to look at its actions and stop_.
      if (::poll(&p, 1, 10) <= 0) continue;
    }
    TngPacketPtr packet;
    try {
      packet = ReadPacketFrom(source, TngLimits{});
    } catch (const std::exception&) {
      break;  // the client went away or sent something that is no packet
    }
    Interceptor interceptor;
    {
      std::lock_guard lock(mutex_);
      // Recorded before any reply, so a test that has its answer will find the packet in the list.
      received_.push_back({session.Index(), *packet});
      interceptor = interceptor_;
    }
    try {
      // True means the interceptor has dealt with the packet and Answer is skipped.
      if (interceptor && interceptor(session, *packet)) continue;
      Answer(session, *packet);
    } catch (const std::exception&) {
      break;  // a request the server cannot read ends the connection
    }
  }
  if (ssl != nullptr) {
    if (!session.closed_) SSL_shutdown(ssl);
    session.closed_ = true;
    SSL_free(ssl);
    session.ssl_ = nullptr;
  }
  ::shutdown(connection.fd, SHUT_RDWR);
  ::close(connection.fd);
  std::lock_guard lock(mutex_);
  // Counted after the socket is closed, so WaitForClosedConnections returns only once that is
  // done.
  ++closed_;
  changed_.notify_all();
}

void TestLogServer::Answer(ServerSession& session, const TngPacket& packet) {
  switch (packet.channel) {
    case kChannelHello:
    case kChannelLogin:
    case kChannelAttach:
      session.SendPacket(kPacketInteger, packet.channel, packet.seq, 1);
      return;
    case kChannelClientInfo:
      session.computer_ = ShortString(packet.data, 0);
      // The computer name field has a fixed width, one length byte plus kComputerNameChars,
      // however short the name is.
      session.app_name_ = ShortString(packet.data, kComputerNameChars + 1);
      session.SendPacket(kPacketInteger, packet.channel, packet.seq, 1);
      return;
    case kChannelCall:
      break;
    default:
      return;  // replies to pings and anything else: recorded only
  }
  // The request holds the method name, the argument array and a flag telling whether the caller
  // wants a reply.
  const TSafeArray& request = packet.variant.ArrayRef();
  const std::string method = request.GetFlat(0).AsString();
  const TVariant arguments = request.GetFlat(1);
  const bool wait = request.GetFlat(2).AsBool();
  Method handler;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({session.Index(), method, arguments, wait});
    const auto it = methods_.find(method);
    if (it != methods_.end()) handler = it->second;
  }
  TVariant result;
  try {
    if (handler) {
      result = handler(session, arguments.ArrayRef());
    } else if (method == "Echo") {
      result = arguments;
    } else {
      bool handled = false;
      result = CallLogService(session, method, arguments.ArrayRef(), handled);
      if (!handled) throw ServerError{"Unknown method: " + method, 1};
    }
  } catch (const ServerError& error) {
    session.SendError(error.message, error.code);
    // A failed call that waits still gets a reply, an empty value, after the error packet.
    result = TVariant();
  }
  if (wait) session.SendVariant(kChannelCall, packet.seq, result);
}

TVariant TestLogServer::CallLogService(ServerSession& session, const std::string& method,
                                       const TSafeArray& arguments, bool& handled) {
  // Set first so that every return or throw below counts as handled; only falling through to the
  // end clears it.
  handled = true;
  if (method == "ConnectLog") {
    if (arguments.GetFlat(1).AsString() != Sha1DigestBase64(options_.log_password)) {
      throw ServerError{"@@badpwd", 0};
    }
    // Marks the session as connected: LogAction and GetLog refuse to work while this is empty.
    session.log_database_ = arguments.GetFlat(0).AsString();
    return TVariant();
  }
  if (method == "LogAction") {
    if (session.log_database_.empty()) throw ServerError{"@@baddbreg", 0};
    // The date, computer and address come from the server's side; the rest is kept as the client
    // sent it.
    LogRow row{OleNow(),
               arguments.GetFlat(0).AsInteger(),
               arguments.GetFlat(1).AsString(),
               arguments.GetFlat(2),
               arguments.GetFlat(3),
               arguments.GetFlat(4),
               session.ComputerName(),
               "127.0.0.1",
               arguments.GetFlat(5)};
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(row));
    return TVariant();
  }
  if (method == "GetLog") {
    if (session.log_database_.empty()) throw ServerError{"@@baddbreg", 0};
    const std::string item = arguments.GetFlat(0).AsString();
    // Whole days: after the From day's start, before the end of the To day.
    const double from = arguments.GetFlat(1).AsDouble();
    const double to = arguments.GetFlat(2).AsDouble();
    // 0 any action, -1 none of the server's (a local action was chosen).
    const int32_t code = arguments.GetFlat(3).AsInteger();
    const std::string user = arguments.GetFlat(4).AsString();
    std::vector<LogRow> rows;
    {
      std::lock_guard lock(mutex_);
      for (const LogRow& row : rows_) {
        // An empty item or user, a code of 0 and a zero date each switch their filter off.
        if (!item.empty() && row.item_guid.AsString() != item) continue;
        if (code < 0 || (code > 0 && row.code != code)) continue;
        if (from != 0 && row.date <= from) continue;
        // With a To day of 45000, a row dated 45000.99 is kept and one dated 45001.0 is not.
        if (to != 0 && row.date >= to + 1) continue;
        if (!user.empty() && row.user_guid != user) continue;
        rows.push_back(row);
      }
    }
    // No match gives Null, not a table without rows.
    if (rows.empty()) return TVariant::Null();
    TVariant table = TVariant::Array(kVtVariant, {{static_cast<uint32_t>(rows.size()), 0}, {9, 0}});
    TSafeArray& cells = table.ArrayRef();
    for (size_t r = 0; r < rows.size(); ++r) {
      const int i = static_cast<int>(r);
      cells.Set({i, 0}, TVariant::Date(rows[r].date));
      cells.Set({i, 1}, TVariant::Integer(rows[r].code));
      cells.Set({i, 2}, TVariant::OleStr(rows[r].user_guid));
      cells.Set({i, 3}, rows[r].user_name64);
      cells.Set({i, 4}, rows[r].item_guid);
      cells.Set({i, 5}, rows[r].field_id);
      cells.Set({i, 6}, TVariant::OleStr(rows[r].computer));
      cells.Set({i, 7}, TVariant::OleStr(rows[r].ip));
      cells.Set({i, 8}, rows[r].text);
    }
    return table;
  }
  handled = false;
  return TVariant();
}

}  // namespace pelorin::testing
