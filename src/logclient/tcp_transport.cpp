/*
 * Carries bytes over a non-blocking TCP socket, plain or under TLS, for the connecting and the
 * listening side. Connect and Accept build a Connection, finish its handshake and only then
 * publish it under connection_mutex_. Reads, writes and waits each take a shared reference to it,
 * so Disconnect on another thread can drop it while they still run. ReadSome and WriteSome return
 * 0 when the socket is not ready; the caller then waits with WaitForData or WaitForWrite and tries
 * again. Once a TLS session is shared, its calls run under ssl_mutex, which is released before
 * polling.
 */
#include "logclient/tcp_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "logclient/errors.h"
#include "logclient/tls_library.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct SslCtxDeleter {
  void operator()(SSL_CTX* ctx) const { Tls().SSL_CTX_free(ctx); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

struct BioDeleter {
  void operator()(BIO* bio) const { Tls().BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// The message shows the mapped code next to the text of the original errno, so a reset connection
// carries the peer-closed number with its own wording.
[[noreturn]] void ThrowSocketError(int error) {
  // A reset or broken connection is the peer's end, like a close.
  const int32_t code = (error == ECONNRESET || error == EPIPE) ? kTransportPeerClosed : error;
  throw EIOTransportError(
      "TCP/IP socket error " + std::to_string(code) + ": " + SystemErrorText(error), code);
}

[[noreturn]] void ThrowPeerClosed() { throw EIOTransportError("-", kTransportPeerClosed); }

// Prefers the library's reason text, then the bare reason number, then "unknown" when the error
// queue was empty. The caller reads the queue first and passes the error in, since this function
// empties it.
[[noreturn]] void ThrowTlsError(unsigned long error, int ssl_error, const std::string& detail) {
  std::string text;
  if (error != 0) {
    const char* reason = Tls().ERR_reason_error_string(error);
    text = reason != nullptr ? reason : "error " + std::to_string(ERR_GET_REASON(error));
  } else {
    text = "unknown";
  }
  if (!detail.empty()) {
    text += ": " + detail;
  }
  int32_t code = error != 0 ? static_cast<int32_t>(ERR_GET_REASON(error)) : ssl_error;
  // A code of zero, or one that happens to equal a transport code, becomes the peer-closed code;
  // this function therefore does not raise kTransportTlsFailure.
  if (code == 0 || code == kTransportPeerClosed || code == kTransportTlsFailure) {
    code = kTransportPeerClosed;
  }
  // The queue belongs to the thread, and SSL_get_error looks at it: a leftover entry would distort
  // the result of the next TLS call.
  Tls().ERR_clear_error();
  throw EIOTransportError("SSL error: " + text, code);
}

// True for numeric addresses only, without any lookup. The in6_addr buffer has room for either
// family's result.
bool IsIpAddress(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// Clamped to 0..INT_MAX. Fractions are cut off, so 0.9 ms left counts as 0, which Handshake takes
// as a time-out.
int RemainingMs(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  if (left <= 0) {
    return 0;
  }
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits until the descriptor is ready; false on time-out, or once `wake` (when given) is
// readable. Interrupted waits go on.
bool PollFor(int fd, short events, std::chrono::microseconds wait, int wake = -1) {
  // Fixed once, before the loop, so a wait interrupted by signals does not start its full time
  // again.
  const auto deadline = SteadyClock::now() + wait;
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const auto left = std::max<std::chrono::nanoseconds>(deadline - SteadyClock::now(),
                                                         std::chrono::nanoseconds(0));
    // Splits the rest into whole seconds and nanoseconds: 2,500,000,000 ns become 2 s and
    // 500,000,000 ns.
    const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                           static_cast<long>(left.count() % 1000000000)};
    const int r = ::ppoll(p, wake >= 0 ? 2 : 1, &timeout, nullptr);
    if (r > 0) {
      // When only `wake` fired, the first entry has no events and the result is false; when both
      // fired, the descriptor wins. An error or hang-up also counts as ready, so the read or write
      // that follows reports it.
      return p[0].revents != 0;
    }
    if (r == 0) {
      return false;
    }
    if (errno != EINTR) {
      ThrowSocketError(errno);
    }
  }
}

bool PollFd(int fd, short events, uint32_t milliseconds) {
  return PollFor(fd, events, std::chrono::milliseconds(milliseconds));
}

// An address of another family gives an empty text.
std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
              sizeof(text));
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof(text));
  }
  return text;
}

uint16_t AddressPort(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
  }
  if (address->sa_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
  }
  return 0;
}

// ---- a socket BIO that never raises SIGPIPE -------------------------------------------------

struct SocketIo {
  // Borrowed by the BIO callbacks; Connection's destructor closes it.
  int fd = -1;
  // The errno of the last failed send or receive, kept because later calls may overwrite errno
  // before Transfer or Handshake looks at it. End of stream sets it to 0.
  int last_errno = 0;
};

int SocketBioWrite(BIO* bio, const char* data, int size) {
  auto* io = static_cast<SocketIo*>(Tls().BIO_get_data(bio));
  // A retry flag left from an earlier call would make a real failure look like a mere wait.
  Tls().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  const ssize_t n = ::send(io->fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
  if (n >= 0) {
    return static_cast<int>(n);
  }
  io->last_errno = errno;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    // With this flag SSL_get_error answers SSL_ERROR_WANT_WRITE, so the caller polls and repeats
    // the call instead of failing the connection.
    Tls().BIO_set_flags(bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
  }
  return -1;
}

int SocketBioRead(BIO* bio, char* data, int size) {
  auto* io = static_cast<SocketIo*>(Tls().BIO_get_data(bio));
  Tls().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  const ssize_t n = ::recv(io->fd, data, static_cast<size_t>(size), 0);
  if (n >= 0) {
    // The peer ended the stream. Clearing an older errno, such as EAGAIN from the previous
    // attempt, lets Transfer report a peer's close and not a socket error.
    if (n == 0) {
      io->last_errno = 0;
    }
    return static_cast<int>(n);
  }
  io->last_errno = errno;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    Tls().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
  }
  return -1;
}

int SocketBioPuts(BIO* bio, const char* text) {
  return SocketBioWrite(bio, text, static_cast<int>(std::strlen(text)));
}

// OpenSSL flushes the BIO during the handshake and takes 0 as a failure. There is nothing to
// flush, because writes go straight to the socket.
long SocketBioCtrl(BIO*, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
      return 1;
    default:
      return 0;
  }
}

// OpenSSL refuses to read or write through a BIO that is not marked as initialised. The SocketIo
// is attached later, by AttachSsl.
int SocketBioCreate(BIO* bio) {
  Tls().BIO_set_init(bio, 1);
  return 1;
}

// Leaves the descriptor open, since the Connection still owns it when SSL_free destroys the BIO.
int SocketBioDestroy(BIO*) { return 1; }

// The table is built on first use, once even when several threads arrive together, and is then
// shared by the TLS connections for the life of the process.
const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m =
        Tls().BIO_meth_new(Tls().BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pelorin socket");
    Tls().BIO_meth_set_write(m, SocketBioWrite);
    Tls().BIO_meth_set_read(m, SocketBioRead);
    Tls().BIO_meth_set_puts(m, SocketBioPuts);
    Tls().BIO_meth_set_ctrl(m, SocketBioCtrl);
    Tls().BIO_meth_set_create(m, SocketBioCreate);
    Tls().BIO_meth_set_destroy(m, SocketBioDestroy);
    return m;
  }();
  return method;
}

// ---- TLS contexts ---------------------------------------------------------------------------

SslCtxPtr NewContext(const SSL_METHOD* method) {
  SslCtxPtr ctx(Tls().SSL_CTX_new(method));
  if (!ctx) {
    ThrowTlsError(Tls().ERR_peek_last_error(), 0, "cannot create the TLS context");
  }
  // Handshakes below TLS 1.2 are refused, for client and server contexts alike.
  Tls().SSL_CTX_ctrl(ctx.get(), SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  // Partial writes let SSL_write return after a record has gone out, so WriteSome can report
  // progress. The second mode accepts a repeated write from another address; without it OpenSSL
  // rejects a retry whose buffer has moved.
  Tls().SSL_CTX_ctrl(ctx.get(), SSL_CTRL_MODE,
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
  // One receive per record (or several records) instead of one for its header and one for the
  // rest; what is read ahead counts as pending data for WaitForData.
  Tls().SSL_CTX_ctrl(ctx.get(), SSL_CTRL_SET_READ_AHEAD, 1, nullptr);
  return ctx;
}

// Every certificate of the PEM text goes into the context's (otherwise empty) trust store.
SslCtxPtr NewClientContext(const std::string& ca_pem) {
  SslCtxPtr ctx = NewContext(Tls().TLS_client_method());
  X509_STORE* store = Tls().SSL_CTX_get_cert_store(ctx.get());
  BioPtr bio(Tls().BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size())));
  int count = 0;
  // Empties the queue so that the error examined after the loop comes from the loop.
  Tls().ERR_clear_error();
  while (X509* certificate = Tls().PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    const int added = Tls().X509_STORE_add_cert(store, certificate);
    // The store holds its own reference, so this one is released whether or not the add worked.
    Tls().X509_free(certificate);
    if (added != 1) {
      ThrowTlsError(Tls().ERR_peek_last_error(), 0, "the CA certificate cannot be used");
    }
    ++count;
  }
  // The loop ends the same way for the end of the text and for a broken certificate. "No start
  // line" is the normal end; any other error means damaged text and refuses the whole set.
  const unsigned long end = Tls().ERR_peek_last_error();
  if (end != 0 &&
      !(ERR_GET_LIB(end) == ERR_LIB_PEM && ERR_GET_REASON(end) == PEM_R_NO_START_LINE)) {
    ThrowTlsError(end, 0, "the CA certificate text is damaged");
  }
  Tls().ERR_clear_error();
  // An empty text, or one without a certificate, also ends with "no start line" and is caught here
  // by the count.
  if (count == 0) {
    throw EIOTransportError("SSL error: no CA certificate to verify the server with",
                            kTransportTlsFailure);
  }
  // Makes the client handshake fail when the server's chain does not lead to one of these
  // certificates.
  Tls().SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  return ctx;
}

}  // namespace

// One socket and, with TLS, its session. The BIO keeps a pointer to `io`, so the object must stay
// at its address; it is held through shared_ptr, and the last holder closes the socket.
struct TngTCPTransport::Connection {
  SocketIo io;
  SSL* ssl = nullptr;
  // An SSL object must not be used by two threads at once, yet a reader and a writer share this
  // one. The flags below are guarded by it too once the connection is shared.
  std::mutex ssl_mutex;
  // What the last TLS read or write waits for, when it is the other direction.
  bool read_wants_write = false;
  bool write_wants_read = false;
  // After a fatal TLS error no close notification may be sent.
  bool failed = false;
  // Once set, Transfer raises the end of the connection without touching the session.
  bool shut_down = false;

  ~Connection() {
    // The session goes before the descriptor, because its BIO still refers to `io`.
    if (ssl != nullptr) {
      Tls().SSL_free(ssl);
    }
    if (io.fd >= 0) {
      ::close(io.fd);
    }
  }

  // If a step fails, `ssl` already belongs to this object and is freed with it.
  void AttachSsl(SSL_CTX* ctx) {
    ssl = Tls().SSL_new(ctx);
    if (ssl == nullptr) {
      ThrowTlsError(Tls().ERR_peek_last_error(), 0, "cannot create the TLS connection");
    }
    BIO* bio = Tls().BIO_new(SocketBioMethod());
    if (bio == nullptr) {
      ThrowTlsError(Tls().ERR_peek_last_error(), 0, "cannot create the TLS connection");
    }
    // Must precede any TLS traffic: the read and write callbacks dereference this pointer.
    Tls().BIO_set_data(bio, &io);
    // One BIO serves both directions. The session takes it over, and SSL_free releases it.
    Tls().SSL_set_bio(ssl, bio, bio);
  }

  // One TLS write (of `out`) or read (into `in`; exactly one is given) under the lock: the
  // count moved, or 0 when the call has to wait, for the other direction when it says so.
  // Failures raise as the transport's table says.
  size_t Transfer(const void* out, void* in, int size) {
    const bool write = out != nullptr;
    std::lock_guard lock(ssl_mutex);
    // Checked under the lock, so a call that was waiting for it while ShutDown ran stops here.
    if (shut_down) {
      ThrowEnd(write);
    }
    Tls().ERR_clear_error();
    const int n = write ? Tls().SSL_write(ssl, out, size) : Tls().SSL_read(ssl, in, size);
    // Each direction has its own flag, which WaitFor reads to choose what to poll for. A write
    // answered by WANT_READ sets write_wants_read; a read answered by WANT_READ clears
    // read_wants_write, as that is its ordinary wait.
    bool& wants_other = write ? write_wants_read : read_wants_write;
    if (n > 0) {
      wants_other = false;
      return static_cast<size_t>(n);
    }
    const int ssl_error = Tls().SSL_get_error(ssl, n);
    switch (ssl_error) {
      case SSL_ERROR_WANT_READ:
      case SSL_ERROR_WANT_WRITE:
        // Reading, no data yet: a record without data (a session ticket) or a partial one.
        wants_other = (ssl_error == SSL_ERROR_WANT_READ) == write;
        return 0;
      case SSL_ERROR_ZERO_RETURN:
        ThrowPeerClosed();
      // Looks for the cause in order: the TLS queue, then the errno kept by the BIO, and with
      // neither, a stream that simply ended.
      case SSL_ERROR_SYSCALL: {
        failed = true;
        const unsigned long error = Tls().ERR_peek_last_error();
        if (error != 0) {
          ThrowTlsError(error, ssl_error, "");
        }
        if (io.last_errno != 0) {
          ThrowSocketError(io.last_errno);
        }
        ThrowEnd(write);
      }
      default: {
        failed = true;
        const unsigned long error = Tls().ERR_peek_last_error();
        // The peer closed the socket without a TLS close notification. A reader gets this as an
        // ordinary close; a writer gets the TLS error.
        if (!write && ERR_GET_LIB(error) == ERR_LIB_SSL &&
            ERR_GET_REASON(error) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
          Tls().ERR_clear_error();
          ThrowPeerClosed();
        }
        ThrowTlsError(error, ssl_error, "");
      }
    }
  }

  // The connection is gone: a reader sees the peer's close, a writer a broken pipe.
  [[noreturn]] static void ThrowEnd(bool write) {
    if (write) {
      ThrowSocketError(EPIPE);
    }
    ThrowPeerClosed();
  }

  // Sends the TLS close notification once (without waiting) and shuts the socket down, which
  // wakes any thread waiting on it.
  void ShutDown() {
    // Waiting threads poll without this lock, so a reader blocked on the socket does not hold up
    // the shutdown.
    std::lock_guard lock(ssl_mutex);
    if (shut_down) {
      return;
    }
    shut_down = true;
    // OpenSSL treats a close notification during an unfinished handshake as an error, so such a
    // connection just loses its socket.
    if (ssl != nullptr && !failed && Tls().SSL_is_init_finished(ssl)) {
      Tls().ERR_clear_error();
      Tls().SSL_shutdown(ssl);
      Tls().ERR_clear_error();
    }
    ::shutdown(io.fd, SHUT_RDWR);
  }
};

// Built by Listen; Accept creates its server sessions from it.
struct TngTCPTransport::ServerContext {
  SslCtxPtr ctx;
};

TngTCPTransport::TngTCPTransport() {
  SetBuffered(true);
  SetName("TCP");
}

TngTCPTransport::~TngTCPTransport() {
  // A helper reading ahead uses this object's reads: it ends first.
  EndReadAhead();
  Close();
}

// Only stores the texts. They are parsed by the next Listen with TLS on, so a listener already
// running keeps its old certificate.
void TngTCPTransport::SetServerCertificate(std::string certificate_chain_pem,
                                           SecureBuffer private_key_pem) {
  server_chain_pem_ = std::move(certificate_chain_pem);
  server_key_pem_ = std::move(private_key_pem);
}

// The copy is made under the lock and keeps the connection alive for the caller, even if
// Disconnect runs right after.
std::shared_ptr<TngTCPTransport::Connection> TngTCPTransport::Current() const {
  std::lock_guard lock(connection_mutex_);
  return connection_;
}

std::shared_ptr<TngTCPTransport::Connection> TngTCPTransport::CurrentOrThrow() const {
  auto connection = Current();
  if (!connection) {
    throw EIOTransportError("Transport is not open.", 0);
  }
  return connection;
}

void TngTCPTransport::Connect() {
  const std::string host = Host().empty() ? "localhost" : Host();
  // One deadline spans the whole call: with a time-out of 5000 ms and 1200 ms gone before the
  // handshake, the handshake gets 3800 ms. Name resolution uses up this time but is not cut short
  // by it.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(Timeout());
  // The trust anchors are checked before any network use: without them nothing can be trusted.
  SslCtxPtr ctx;
  if (use_ssl_) {
    ctx = NewClientContext(ca_pem_);
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port has to be a number; a service name makes the resolution fail.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), Port().c_str(), &hints, &found);
  if (resolved != 0) {
    // The resolver leaves the real cause in errno just for EAI_SYSTEM; its other results have no
    // errno, so EHOSTUNREACH is reported for them.
    const int code = resolved == EAI_SYSTEM ? errno : EHOSTUNREACH;
    throw EIOTransportError("TCP/IP socket error " + std::to_string(code) + ": cannot resolve \"" +
                                host + "\" (" + gai_strerror(resolved) + ")",
                            code);
  }
  std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);

  auto connection = std::make_shared<Connection>();
  // Overwritten by each failed attempt, so the error finally raised is that of the last address
  // tried.
  int last_error = ECONNREFUSED;
  // Addresses are tried in the resolver's order until one connects. They share the deadline, so
  // time spent on one is gone for the next.
  for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    int error = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        // Stands as the result if the poll below runs out of time.
        error = ETIMEDOUT;
        if (PollFd(fd, POLLOUT, static_cast<uint32_t>(RemainingMs(deadline)))) {
          socklen_t length = sizeof(error);
          // Writable means the attempt has ended, not that it succeeded. SO_ERROR holds the
          // outcome and sets `error` to 0 when connected.
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
          }
        }
      }
    }
    if (error == 0) {
      // From here the Connection closes the descriptor, also when the TLS setup below throws.
      connection->io.fd = fd;
      break;
    }
    ::close(fd);
    last_error = error;
  }
  if (connection->io.fd < 0) {
    ThrowSocketError(last_error);
  }
  // TCP_NODELAY only matters without write buffering: every packet leaves in one write.
  if (!Buffered()) {
    const int on = 1;
    ::setsockopt(connection->io.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  }
  if (use_ssl_) {
    // The session takes its own reference to the context, so `ctx` may be freed when Connect
    // returns.
    connection->AttachSsl(ctx.get());
    SSL* ssl = connection->ssl;
    // A wildcard in the certificate must stand for a whole label; one like "w*" does not match.
    Tls().SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // A numeric address is compared with the certificate's address entries and is not sent as the
    // server name, which may carry host names only.
    if (IsIpAddress(host)) {
      if (Tls().X509_VERIFY_PARAM_set1_ip_asc(Tls().SSL_get0_param(ssl), host.c_str()) != 1) {
        ThrowTlsError(Tls().ERR_peek_last_error(), 0, "bad address " + host);
      }
    } else {
      // SSL_set_tlsext_host_name without its macro, whose C cast -Wold-style-cast reports.
      if (Tls().SSL_set1_host(ssl, host.c_str()) != 1 ||
          Tls().SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                         const_cast<char*>(host.c_str())) != 1) {
        ThrowTlsError(Tls().ERR_peek_last_error(), 0, "bad host name " + host);
      }
    }
    // The session needs its role before SSL_do_handshake can run.
    Tls().SSL_set_connect_state(ssl);
    // The handshake gets what the connect left of the time-out.
    Handshake(*connection, false, static_cast<uint32_t>(RemainingMs(deadline)));
  }
  // Published last, so other threads do not see a half-ready connection; a failure above leaves
  // connection_ as it was.
  std::lock_guard lock(connection_mutex_);
  connection_ = std::move(connection);
}

// Repeats SSL_do_handshake until it succeeds, polling in between for the direction it asks for.
// The deadline covers the rounds together, not each of them.
void TngTCPTransport::Handshake(Connection& connection, bool server, uint32_t milliseconds) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    int ssl_error = 0;
    unsigned long error = 0;
    {
      std::lock_guard lock(connection.ssl_mutex);
      Tls().ERR_clear_error();
      const int r = Tls().SSL_do_handshake(connection.ssl);
      if (r == 1) {
        return;
      }
      ssl_error = Tls().SSL_get_error(connection.ssl, r);
      error = Tls().ERR_peek_last_error();
      if (ssl_error != SSL_ERROR_WANT_READ && ssl_error != SSL_ERROR_WANT_WRITE) {
        connection.failed = true;
        // When verification failed, its text names the actual reason, such as an untrusted issuer.
        // The server side asks for no client certificate, so it skips this.
        const long verify = Tls().SSL_get_verify_result(connection.ssl);
        if (!server && verify != X509_V_OK) {
          ThrowTlsError(error, ssl_error, Tls().X509_verify_cert_error_string(verify));
        }
        if (error != 0) {
          ThrowTlsError(error, ssl_error, "");
        }
        if (ssl_error == SSL_ERROR_SYSCALL && connection.io.last_errno != 0) {
          ThrowSocketError(connection.io.last_errno);
        }
        Tls().ERR_clear_error();
        throw EIOTransportError("SSL connection failure.", kTransportTlsFailure);
      }
    }
    const int left = RemainingMs(deadline);
    if (left == 0 || !PollFd(connection.io.fd, ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN,
                             static_cast<uint32_t>(left))) {
      // Marked as failed so that a later ShutDown sends no close notification on the unfinished
      // session.
      connection.failed = true;
      ThrowSocketError(ETIMEDOUT);
    }
  }
}

void TngTCPTransport::Disconnect() {
  std::shared_ptr<Connection> connection;
  {
    // The pointer is taken out under the lock but shut down outside it, so threads calling Current
    // need not wait for the TLS lock. A second Disconnect finds nothing and does nothing.
    std::lock_guard lock(connection_mutex_);
    connection = std::move(connection_);
    connection_.reset();
  }
  if (connection) {
    // The socket itself closes when the last thread using it lets go.
    connection->ShutDown();
  }
}

// Wakes the waiting threads but, unlike Disconnect, leaves connection_ in place: later reads end
// as if the peer had closed, not with "Transport is not open."
void TngTCPTransport::Interrupt() {
  if (auto connection = Current()) {
    connection->ShutDown();
  }
}

// Returns 0 when nothing can be read yet; the end of the stream is raised as an exception instead.
// `count` must be above 0, because a plain receive of zero bytes returns 0 and would be taken for
// the peer's close.
size_t TngTCPTransport::ReadSome(void* buffer, size_t count) {
  const auto connection = CurrentOrThrow();
  const int size = count > INT_MAX ? INT_MAX : static_cast<int>(count);
  if (!use_ssl_) {
    const ssize_t n = ::recv(connection->io.fd, buffer, static_cast<size_t>(size), 0);
    if (n > 0) {
      return static_cast<size_t>(n);
    }
    if (n == 0) {
      ThrowPeerClosed();
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return 0;
    }
    ThrowSocketError(errno);
  }
  return connection->Transfer(nullptr, buffer, size);
}

// May take fewer bytes than offered, so the caller has to send the rest. The size is capped at
// INT_MAX because SSL_write takes an int.
size_t TngTCPTransport::WriteSome(const void* buffer, size_t count) {
  const auto connection = CurrentOrThrow();
  const int size = count > INT_MAX ? INT_MAX : static_cast<int>(count);
  if (!use_ssl_) {
    const ssize_t n = ::send(connection->io.fd, buffer, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n >= 0) {
      return static_cast<size_t>(n);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return 0;
    }
    ThrowSocketError(errno);
  }
  return connection->Transfer(buffer, nullptr, size);
}

bool TngTCPTransport::WaitFor(Connection& connection, bool for_write,
                              std::chrono::microseconds wait, int wake) {
  bool other_direction = false;
  if (use_ssl_) {
    std::lock_guard lock(connection.ssl_mutex);
    // Bytes already read into the session are invisible to poll: without this test the wait could
    // run its full time with data at hand.
    if (!for_write && Tls().SSL_has_pending(connection.ssl)) {
      return true;
    }
    other_direction = for_write ? connection.write_wants_read : connection.read_wants_write;
  }
  // The flag flips the direction: a write that needs incoming TLS data gives true != true, so the
  // poll is for POLLIN.
  const bool want_out = for_write != other_direction;
  return PollFor(connection.io.fd, want_out ? POLLOUT : POLLIN, wait, wake);
}

// Call before a helper starts waiting. The event descriptor is created on first use and then
// reused; false means it could not be created.
bool TngTCPTransport::PrepareReadAhead() {
  if (!wake_fd_.IsOpen()) {
    wake_fd_.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    return wake_fd_.IsOpen();
  }
  // A stop left over from the last helper is no stop for the next one.
  eventfd_t ignored = 0;
  ::eventfd_read(wake_fd_.Get(), &ignored);
  return true;
}

// False stands for both a time-out and a stop, so the caller has to tell them apart itself.
bool TngTCPTransport::WaitForDataUnlessStopped(std::chrono::microseconds wait) {
  const auto connection = CurrentOrThrow();
  return WaitFor(*connection, false, wait, wake_fd_.Get());
}

// The event stays readable until PrepareReadAhead clears it, so a stop sent just before the helper
// begins to wait still takes effect.
void TngTCPTransport::StopWaiting() {
  if (wake_fd_.IsOpen()) {
    ::eventfd_write(wake_fd_.Get(), 1);
  }
}

bool TngTCPTransport::WaitForData(uint32_t milliseconds) {
  const auto connection = CurrentOrThrow();
  return WaitFor(*connection, false, std::chrono::milliseconds(milliseconds));
}

bool TngTCPTransport::WaitForWrite(uint32_t milliseconds) {
  const auto connection = CurrentOrThrow();
  return WaitFor(*connection, true, std::chrono::milliseconds(milliseconds));
}

void TngTCPTransport::Listen() {
  const std::string host = Host().empty() ? "0.0.0.0" : Host();
  if (use_ssl_) {
    auto context = std::make_shared<ServerContext>();
    context->ctx = NewContext(Tls().TLS_server_method());
    SSL_CTX* ctx = context->ctx.get();
    BioPtr chain(Tls().BIO_new_mem_buf(server_chain_pem_.data(),
                                       static_cast<int>(server_chain_pem_.size())));
    // The first certificate in the text must be the server's own; those after it are sent along as
    // its chain.
    X509* leaf = Tls().PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr);
    if (leaf == nullptr || Tls().SSL_CTX_use_certificate(ctx, leaf) != 1) {
      Tls().X509_free(leaf);
      ThrowTlsError(Tls().ERR_peek_last_error(), 0, "the server certificate cannot be used");
    }
    // The context keeps its own reference to the certificate.
    Tls().X509_free(leaf);
    while (X509* extra = Tls().PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr)) {
      // On success the context takes over `extra`, which is why it is freed only on failure.
      if (Tls().SSL_CTX_ctrl(ctx, SSL_CTRL_CHAIN_CERT, 0, extra) != 1) {
        Tls().X509_free(extra);
        ThrowTlsError(Tls().ERR_peek_last_error(), 0, "the certificate chain cannot be used");
      }
    }
    // Reading past the last certificate leaves an error in the queue, which would otherwise mix
    // with those of the key.
    Tls().ERR_clear_error();
    BioPtr key_bio(
        Tls().BIO_new_mem_buf(server_key_pem_.data(), static_cast<int>(server_key_pem_.size())));
    EVP_PKEY* key = Tls().PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr);
    // The last test makes sure that the key belongs to the certificate loaded above, so a mismatch
    // shows here and not at the first client.
    const bool key_ok = key != nullptr && Tls().SSL_CTX_use_PrivateKey(ctx, key) == 1 &&
                        Tls().SSL_CTX_check_private_key(ctx) == 1;
    Tls().EVP_PKEY_free(key);
    if (!key_ok) {
      ThrowTlsError(Tls().ERR_peek_last_error(), 0, "the server key cannot be used");
    }
    // Stored only when complete; a failure above keeps the previous context.
    server_context_ = std::move(context);
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), Port().c_str(), &hints, &found);
  if (resolved != 0) {
    throw EIOTransportError("TCP/IP socket error " + std::to_string(EADDRNOTAVAIL) +
                                ": cannot resolve \"" + host + "\" (" + gai_strerror(resolved) +
                                ")",
                            EADDRNOTAVAIL);
  }
  std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
  // Only the first resolved address is used. The wrapper closes the socket if a later step throws.
  UniqueFd fd(::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                       found->ai_protocol));
  if (!fd.IsOpen()) {
    ThrowSocketError(errno);
  }
  // As the listener always did: linger on with no time, so accepted connections end with a
  // reset. A server on this transport must therefore let its clients close first.
  const linger no_linger{1, 0};
  const int on = 1;
  if (::setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &no_linger, sizeof(no_linger)) != 0 ||
      ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
    ThrowSocketError(errno);
  }
  if (::bind(fd.Get(), found->ai_addr, found->ai_addrlen) != 0 ||
      ::listen(fd.Get(), SOMAXCONN) != 0) {
    ThrowSocketError(errno);
  }
  // Replaces an earlier listener only after bind and listen have succeeded.
  listen_fd_ = std::move(fd);
}

// Returns nothing on a time-out or when no connection is left to take. With TLS the handshake runs
// in the calling thread, for up to Timeout, and its failure is raised from here.
std::unique_ptr<TngTransport> TngTCPTransport::Accept(uint32_t timeout) {
  if (!listen_fd_.IsOpen()) {
    throw EIOTransportError("Transport is not open.", 0);
  }
  if (!PollFd(listen_fd_.Get(), POLLIN, timeout)) {
    return nullptr;
  }
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof(peer);
  const int fd = ::accept4(listen_fd_.Get(), reinterpret_cast<sockaddr*>(&peer), &peer_length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // The client may give up between the poll and this call; the non-blocking listener then
    // reports that it would block.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return nullptr;
    }
    ThrowSocketError(errno);
  }
  auto accepted = std::make_unique<TngTCPTransport>();
  auto connection = std::make_shared<Connection>();
  // The Connection owns the descriptor from here, so a failed handshake closes it.
  connection->io.fd = fd;
  accepted->SetHost(AddressText(reinterpret_cast<sockaddr*>(&peer)));
  accepted->SetPort(std::to_string(AddressPort(reinterpret_cast<sockaddr*>(&peer))));
  accepted->SetTimeout(Timeout());
  accepted->use_ssl_ = use_ssl_;
  if (use_ssl_) {
    connection->AttachSsl(server_context_->ctx.get());
    Tls().SSL_set_accept_state(connection->ssl);
    accepted->Handshake(*connection, true, Timeout());
  }
  {
    std::lock_guard lock(accepted->connection_mutex_);
    accepted->connection_ = std::move(connection);
  }
  accepted->MarkAccepted();
  return accepted;
}

// Describes the connection when there is one, otherwise the listener; empty when neither is open
// or the system call fails.
std::string TngTCPTransport::GetLocalAddress() const {
  int fd = listen_fd_.Get();
  if (const auto connection = Current()) {
    fd = connection->io.fd;
  }
  sockaddr_storage local{};
  socklen_t length = sizeof(local);
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return {};
  }
  return AddressText(reinterpret_cast<sockaddr*>(&local));
}

// Asks the system and not the configured text, so after listening on port "0" it gives the port
// that was assigned. 0 means no open socket or a failed query.
uint16_t TngTCPTransport::LocalPort() const {
  int fd = listen_fd_.Get();
  if (const auto connection = Current()) {
    fd = connection->io.fd;
  }
  sockaddr_storage local{};
  socklen_t length = sizeof(local);
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return 0;
  }
  return AddressPort(reinterpret_cast<sockaddr*>(&local));
}

}  // namespace pelorin
