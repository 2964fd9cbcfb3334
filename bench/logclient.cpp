// Round trips of the remote-call client over loopback TLS beside a minimal OpenSSL client that
// writes the same request bytes and reads the same reply bytes, against one server written here.
//   LogAction: a call with six arguments and an empty result (many small round trips).
//   GetLog: a call whose result is a 100,000 x 9 table (one large reply, decoded by the client
//   into its variant array; the minimal client only reads the bytes). Both look at the end of
//   what they received. GetLog/decode is the client's decoding (and freeing) of the same reply
//   from memory, for a breakdown; it is not compared.
// The server makes each reply once per connection and sends it with one write, so that the
// exchange costs it the same whichever client asks.
// After the runs a table gives the time the client takes as a share of the minimal client's:
// "overhead" is what the client adds to the exchange.
//
// Unless told otherwise on the command line, every benchmark runs 9 short repetitions in random
// order, so that both sides of a comparison see the same load of a shared machine.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logclient/client.h"
#include "logclient/tcp_transport.h"
#include "logclient/variant_codec.h"
#include "support/bench_support.h"

namespace {

using pelorin::TVariant;

constexpr int kLogRows = 100000;

// ---- a self-signed certificate for localhost, made at start ----------------------------------

struct Identity {
  std::string certificate_pem;
  std::string key_pem;
};

std::string ToPem(int (*write)(BIO*, void*), void* object) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio, object);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

Identity MakeIdentity() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                   std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"}}) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  Identity identity;
  identity.certificate_pem =
      ToPem([](BIO* b, void* c) { return PEM_write_bio_X509(b, static_cast<X509*>(c)); }, cert);
  identity.key_pem = ToPem(
      [](BIO* b, void* k) {
        return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr,
                                        nullptr);
      },
      key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return identity;
}

// ---- the requests and replies ----------------------------------------------------------------

std::vector<uint8_t> PacketBytes(uint8_t kind, uint16_t channel, uint8_t seq, int32_t length,
                                 const pelorin::SecureBuffer& body) {
  std::vector<uint8_t> bytes(pelorin::kPacketHeaderSize);
  pelorin::EncodePacketHeader({kind, channel, seq, length}, bytes.data());
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

std::vector<TVariant> LogActionArguments() {
  return {TVariant::Integer(7),
          TVariant::OleStr("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
          TVariant::OleStr("YWxpY2VAZXhhbXBsZQ=="),
          TVariant::OleStr("0E984725-C51C-4BF4-9960-E1C80E27ABA0"),
          TVariant::Integer(4),
          TVariant::OleStr("Password shown")};
}

std::vector<TVariant> GetLogArguments() {
  return {TVariant::OleStr(""), TVariant::Double(0),  TVariant::Double(0),
          TVariant::Integer(0), TVariant::OleStr(""), TVariant::OleStr("")};
}

// The call packet as the client writes it (the first waiting request gets sequence 1).
std::vector<uint8_t> CallRequest(const char* method, std::vector<TVariant> arguments) {
  const TVariant request = TVariant::ArrayOf(
      {TVariant::String(method), TVariant::ArrayOf(std::move(arguments)), TVariant::Boolean(true)});
  pelorin::SecureBuffer body;
  pelorin::SendVariant(request, true, body);
  return PacketBytes(pelorin::kPacketVariant, pelorin::kChannelCall, 1, 16, body);
}

pelorin::SecureBuffer LogTableBody() {
  TVariant table = TVariant::Array(pelorin::kVtVariant, {{kLogRows, 0}, {9, 0}});
  pelorin::TSafeArray& cells = table.ArrayRef();
  for (int r = 0; r < kLogRows; ++r) {
    const std::string n = std::to_string(r);
    cells.Set({r, 0}, TVariant::Date(45000.0 + r / 1000.0));
    cells.Set({r, 1}, TVariant::Integer(3 + r % 8));
    cells.Set({r, 2}, TVariant::OleStr("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    cells.Set({r, 3}, TVariant::OleStr("YWxpY2VAZXhhbXBsZQ=="));
    cells.Set({r, 4}, r % 3 ? TVariant::OleStr("0E984725-C51C-4BF4-9960-E1C80E27" + n.substr(0, 4))
                            : TVariant::Null());
    cells.Set({r, 5}, r % 3 ? TVariant::Integer(r % 20) : TVariant::Null());
    cells.Set({r, 6}, TVariant::OleStr("WORKSTATION-12"));
    cells.Set({r, 7}, TVariant::OleStr("192.168.10.27"));
    cells.Set({r, 8}, TVariant::OleStr("Record " + n + " printed"));
  }
  pelorin::SecureBuffer body;
  pelorin::SendVariant(table, true, body);
  return body;
}

// The text of the last cell of the table (the last bytes of the reply).
constexpr std::string_view kLastText = "Record 99999 printed";

// A look at both ends of a received table, so that what the client built is used.
bool IsLogTable(const TVariant& table) {
  const pelorin::TSafeArray& cells = table.ArrayRef();
  const int32_t first[] = {0, 0};
  const int32_t last[] = {kLogRows - 1, 8};
  return cells.ElementCount() == static_cast<size_t>(kLogRows) * 9 &&
         cells.Item(cells.FlatIndex(first)).Type() == pelorin::kVtDate &&
         cells.Item(cells.FlatIndex(last)).StringView() == kLastText;
}

// ---- the server ------------------------------------------------------------------------------

class SslSource final : public pelorin::ByteSource {
 public:
  explicit SslSource(SSL* ssl) : ssl_(ssl) {}
  void ReadExact(void* data, size_t size) override {
    auto* out = static_cast<uint8_t*>(data);
    while (size > 0) {
      const int n = SSL_read(ssl_, out, static_cast<int>(size));
      if (n <= 0) throw std::runtime_error("closed");
      out += n;
      size -= static_cast<size_t>(n);
    }
  }

 private:
  SSL* ssl_;
};

class Server {
 public:
  explicit Server(const Identity& identity) : log_table_(LogTableBody()) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    BIO* cb = BIO_new_mem_buf(identity.certificate_pem.data(),
                              static_cast<int>(identity.certificate_pem.size()));
    X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO* kb = BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cb);
    BIO_free(kb);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(fd_, 16);
    socklen_t length = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    accept_ = std::thread([this] { AcceptLoop(); });
  }
  ~Server() {
    stop_ = true;
    accept_.join();
    for (int fd : session_fds_) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : sessions_) t.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  uint16_t Port() const { return port_; }
  size_t LogTableSize() const { return log_table_.size(); }
  const pelorin::SecureBuffer& LogTable() const { return log_table_; }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &on, sizeof(on));
      session_fds_.push_back(fd);
      sessions_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    SslSource source(ssl);
    pelorin::TngLimits limits;
    // The replies are made once per connection, so that every exchange costs the server the
    // same few writes whichever client asks: only the header changes (the sequence number).
    std::vector<uint8_t> log_reply;
    pelorin::SecureBuffer empty;
    pelorin::SendVariant(TVariant(), true, empty);
    if (SSL_accept(ssl) == 1) {
      try {
        for (;;) {
          pelorin::TngPacketPtr packet = pelorin::ReadPacketFrom(source, limits);
          std::vector<uint8_t> small_reply;
          const std::vector<uint8_t>* reply = &small_reply;
          if (packet->channel == pelorin::kChannelCall) {
            const std::string method = packet->variant.ArrayRef().GetFlat(0).AsString();
            if (method == "GetLog") {
              if (log_reply.empty()) {
                log_reply =
                    PacketBytes(pelorin::kPacketVariant, pelorin::kChannelCall, 0, 16, log_table_);
              }
              pelorin::EncodePacketHeader(
                  {pelorin::kPacketVariant, pelorin::kChannelCall, packet->seq, 16},
                  log_reply.data());
              reply = &log_reply;
            } else {
              small_reply = PacketBytes(pelorin::kPacketVariant, pelorin::kChannelCall, packet->seq,
                                        16, empty);
            }
          } else {
            small_reply = PacketBytes(pelorin::kPacketInteger, packet->channel, packet->seq, 1, {});
          }
          if (SSL_write(ssl, reply->data(), static_cast<int>(reply->size())) <= 0) break;
        }
      } catch (const std::exception&) {
      }
    }
    SSL_free(ssl);
    ::close(fd);
  }

  pelorin::SecureBuffer log_table_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_;
  std::vector<int> session_fds_;
  std::vector<std::thread> sessions_;
};

struct World {
  Identity identity = MakeIdentity();
  Server server{identity};
};

World& TheWorld() {
  static World world;
  return world;
}

// ---- the two clients -------------------------------------------------------------------------

std::unique_ptr<pelorin::TngClient> ConnectOurs() {
  auto transport = std::make_unique<pelorin::TngTCPTransport>();
  transport->SetHost("localhost");
  transport->SetPort(std::to_string(TheWorld().server.Port()));
  transport->SetUseSSL(true);
  transport->SetCaCertificates(TheWorld().identity.certificate_pem);
  auto client = std::make_unique<pelorin::TngClient>(std::move(transport), 30000, true);
  client->SetAppName("Pelorin");
  client->SetActive(true);
  client->Login("", "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  client->AttachService("LogSvc");
  return client;
}

// The minimal client: blocking socket, OpenSSL verifying the same certificate and name, no
// framing of its own beyond reading the known reply size.
class EchoClient {
 public:
  EchoClient() {
    ctx_ = SSL_CTX_new(TLS_client_method());
    BIO* bio = BIO_new_mem_buf(TheWorld().identity.certificate_pem.data(),
                               static_cast<int>(TheWorld().identity.certificate_pem.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), ca);
    X509_free(ca);
    BIO_free(bio);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(TheWorld().server.Port());
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      throw std::runtime_error("connect");
    }
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    SSL_set1_host(ssl_, "localhost");
    // SSL_set_tlsext_host_name without its macro's C cast.
    SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
             const_cast<char*>("localhost"));
    if (SSL_connect(ssl_) != 1) throw std::runtime_error("handshake");
  }
  ~EchoClient() {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  void Exchange(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply) {
    if (SSL_write(ssl_, request.data(), static_cast<int>(request.size())) <= 0) {
      throw std::runtime_error("write");
    }
    size_t done = 0;
    while (done < reply.size()) {
      const int n = SSL_read(ssl_, reply.data() + done, static_cast<int>(reply.size() - done));
      if (n <= 0) throw std::runtime_error("read");
      done += static_cast<size_t>(n);
    }
  }

 private:
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
};

void LogActionOurs(benchmark::State& state) {
  auto client = ConnectOurs();
  const std::vector<TVariant> arguments = LogActionArguments();
  for (auto _ : state) {
    TVariant result = client->CallMethodWithArgs("LogAction", arguments);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}

void LogActionEcho(benchmark::State& state) {
  EchoClient client;
  const std::vector<uint8_t> request = CallRequest("LogAction", LogActionArguments());
  std::vector<uint8_t> reply(pelorin::kPacketHeaderSize + 2);
  for (auto _ : state) {
    client.Exchange(request, reply);
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void GetLogOurs(benchmark::State& state) {
  auto client = ConnectOurs();
  const std::vector<TVariant> arguments = GetLogArguments();
  for (auto _ : state) {
    TVariant table = client->CallMethodWithArgs("GetLog", arguments);
    if (!IsLogTable(table)) {
      state.SkipWithError("wrong table");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(TheWorld().server.LogTableSize()));
}

void GetLogEcho(benchmark::State& state) {
  EchoClient client;
  const std::vector<uint8_t> request = CallRequest("GetLog", GetLogArguments());
  std::vector<uint8_t> reply(pelorin::kPacketHeaderSize + TheWorld().server.LogTableSize());
  for (auto _ : state) {
    client.Exchange(request, reply);
    // The last cell's text ends the reply.
    if (std::memcmp(reply.data() + reply.size() - kLastText.size(), kLastText.data(),
                    kLastText.size()) != 0) {
      state.SkipWithError("wrong reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(TheWorld().server.LogTableSize()));
}

// The client's own share of a GetLog: decoding the same reply body from memory into the table,
// and freeing it, without any connection.
void GetLogDecode(benchmark::State& state) {
  const pelorin::SecureBuffer& body = TheWorld().server.LogTable();
  for (auto _ : state) {
    pelorin::MemoryByteSource source({body.data(), body.size()});
    TVariant table = pelorin::ReadVariant(source);
    if (!IsLogTable(table)) {
      state.SkipWithError("wrong table");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(body.size()));
}

// ---- the table of ratios ---------------------------------------------------------------------

// The client's time per exchange beside the minimal client's, from the round trips per second
// of every repetition.
void PrintRatios(const pelorin::bench::SampleReporter& reporter) {
  std::printf("\nRound trips per second, medians of the repetitions (\"best\": the fastest).\n");
  std::printf("%-10s %12s %12s %10s %10s\n", "call", "client", "minimal", "overhead", "best");
  for (const char* call : {"LogAction", "GetLog"}) {
    const std::string ours = std::string(call) + "/client";
    const std::string echo = std::string(call) + "/minimal";
    if (!reporter.Samples(ours) || !reporter.Samples(echo)) continue;
    const double median_ours = reporter.MedianOf(ours);
    const double median_echo = reporter.MedianOf(echo);
    const double best_ours = reporter.BestOf(ours);
    const double best_echo = reporter.BestOf(echo);
    // As added percent.
    std::printf("%-10s %12.1f %12.1f %9.1f%% %9.1f%%\n", call, median_ours, median_echo,
                (median_echo / median_ours - 1) * 100, (best_echo / best_ours - 1) * 100);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("LogAction/client", LogActionOurs)->UseRealTime();
  benchmark::RegisterBenchmark("LogAction/minimal", LogActionEcho)->UseRealTime();
  benchmark::RegisterBenchmark("GetLog/client", GetLogOurs)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("GetLog/minimal", GetLogEcho)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("GetLog/decode", GetLogDecode)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  pelorin::bench::CommandLine commandLine(argc, argv);
  commandLine.AddDefault("--benchmark_repetitions=9");
  commandLine.AddDefault("--benchmark_enable_random_interleaving=true");
  commandLine.AddDefault("--benchmark_min_time=0.3");
  if (!commandLine.Initialize()) return 1;
  TheWorld();
  pelorin::bench::SampleReporter reporter(
      "items_per_second", pelorin::bench::SampleReporter::Shown::kAggregatesWhenAny);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
