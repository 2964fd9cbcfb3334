#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"
#include "logclient/errors.h"
#include "logclient/tcp_transport.h"

namespace pelorin {
namespace {

using testing::ClientOptions;
using testing::Eventually;
using testing::MakeClient;
using testing::ServerSession;
using testing::TestLogServer;
using testing_pki::Pki;
using Clock = std::chrono::steady_clock;

TEST(TlsTransport, ConnectsByHostNameOrAddressAndSendsTheName) {
  TestLogServer server;
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    ClientOptions options;
    options.host = host;
    auto client = MakeClient(server, options);
    client->SetActive(true);
    EXPECT_NO_THROW(client->CallMethodWithArgs("Echo", {}));
  }
  // SNI carries a host name, never an address.
  EXPECT_EQ(server.ServerNames(), (std::vector<std::string>{"localhost", ""}));
  // An empty host is "localhost".
  ClientOptions empty;
  empty.host = "";
  auto client = MakeClient(server, empty);
  EXPECT_NO_THROW(client->SetActive(true));
}

// Each refusal ends in a clear error within the time-out, with nothing left connected.
TEST(TlsTransport, RefusalsEndWithAClearError) {
  const struct {
    const char* name;
    const testing_pki::CertifiedKey* identity;
    bool server_tls;
    std::string ca_pem;
    const char* host;
    const char* message;
  } cases[] = {
      {"certificate from another CA", &Pki().foreign, true, Pki().ca_pem, "localhost",
       "SSL error: certificate verify failed: unable to get local issuer certificate"},
      {"wrong host name", &Pki().wrong_name, true, Pki().ca_pem, "localhost",
       "SSL error: certificate verify failed: hostname mismatch"},
      {"address not in the certificate", &Pki().wrong_name, true, Pki().ca_pem, "127.0.0.1",
       "SSL error: certificate verify failed: IP address mismatch"},
      {"expired certificate", &Pki().expired, true, Pki().ca_pem, "localhost",
       "SSL error: certificate verify failed: certificate has expired"},
      {"the server's CA is not the database's", &Pki().server, true, Pki().other_ca_pem,
       "localhost", "SSL error: certificate verify failed: unable to get local issuer certificate"},
      {"no CA certificate", &Pki().server, true, "", "localhost",
       "SSL error: no CA certificate to verify the server with"},
      {"CA text without a certificate", &Pki().server, true, "not a certificate", "localhost",
       "SSL error: no CA certificate to verify the server with"},
      {"plain TCP server", &Pki().server, false, Pki().ca_pem, "localhost", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLogServer::Options server_options;
    server_options.identity = c.identity;
    server_options.tls = c.server_tls;
    TestLogServer server(server_options);
    ClientOptions options;
    options.ca_pem = c.ca_pem;
    options.host = c.host;
    options.transport_timeout = 1500;
    auto client = MakeClient(server, options);
    const auto start = Clock::now();
    try {
      client->SetActive(true);
      ADD_FAILURE() << "connected";
    } catch (const EIOTransportError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      EXPECT_NE(e.Code(), 0);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->ListenerRunning());
    if (server.ConnectionCount() > 0) {
      EXPECT_TRUE(server.WaitForClosedConnections(1, 3000));
    }
    if (c.ca_pem.empty() || c.ca_pem == "not a certificate") {
      EXPECT_EQ(server.ConnectionCount(), 0u) << "no network use without a trust anchor";
    }
  }
}

// Bytes the kernel still holds for the loopback TCP connection between the two ports: sent but
// not yet taken by the other end, or arrived but not yet read. Nothing when no such connection
// is listed.
std::optional<uint64_t> LoopbackBytesInFlight(uint16_t local_port, uint16_t remote_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  std::optional<uint64_t> total;
  while (std::getline(table, line)) {
    unsigned local = 0, local_at = 0, remote = 0, remote_at = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (std::sscanf(line.c_str(), " %*u: %x:%x %x:%x %x %lx:%lx", &local, &local_at, &remote,
                    &remote_at, &state, &tx, &rx) != 7) {
      continue;
    }
    if (local_at == local_port && remote_at == remote_port) total = total.value_or(0) + tx + rx;
    if (local_at == remote_port && remote_at == local_port) total = total.value_or(0) + tx + rx;
  }
  return total;
}

// A server that sends TLS 1.3 session tickets, records without data: the listener treats them
// as "nothing yet" and does not wait for a packet header that never comes (which would break
// the connection after the transport's time-out). Each round waits until the client has read
// the tickets, then gives the time-out time to pass while the listener must neither wait
// inside a packet nor lose the connection.
TEST(TlsTransport, SessionTicketsDoNotParkTheListener) {
  TestLogServer server;
  ClientOptions options;
  options.transport_timeout = 300;
  auto client = MakeClient(server, options);
  client->SetActive(true);
  const auto* transport = dynamic_cast<const TngTCPTransport*>(client->Transport());
  ASSERT_NE(transport, nullptr);
  const uint16_t client_port = transport->LocalPort();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto sent = std::make_shared<std::atomic<bool>>(false);
    server.RunOnSession(0, [sent](ServerSession& s) {
      s.SendSessionTickets(2);
      *sent = true;
    });
    ASSERT_TRUE(Eventually(
        [&] { return *sent && LoopbackBytesInFlight(client_port, server.Port()) == uint64_t{0}; },
        10000))
        << "the client never read the tickets";
    EXPECT_FALSE(Eventually(
        [&] {
          return client->Transport()->WaitingMidPacket() || !client->IsConnected() ||
                 client->QueuedErrorCount() != 0;
        },
        2 * static_cast<int>(options.transport_timeout)));
  }
  EXPECT_TRUE(client->IsConnected());
  EXPECT_EQ(client->QueuedErrorCount(), 0u);
  EXPECT_NO_THROW(client->CallMethodWithArgs("Echo", {}));
}

// Writing to a peer that is gone fails with an error, never with SIGPIPE (the test program keeps
// SIGPIPE's default action: it would end here).
TEST(TlsTransport, NoSigpipeWhenThePeerIsGone) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "TCP");
    TngTCPTransport listener;
    listener.SetHost("127.0.0.1");
    listener.SetPort("0");
    listener.SetUseSSL(tls);
    listener.SetServerCertificate(Pki().server.certificate_pem,
                                  SecureBuffer(std::string_view(Pki().server.key_pem)));
    listener.Listen();
    TngTCPTransport client;
    client.SetHost("127.0.0.1");
    client.SetPort(std::to_string(listener.LocalPort()));
    client.SetUseSSL(tls);
    client.SetCaCertificates(Pki().ca_pem);
    client.SetBuffered(false);
    std::unique_ptr<TngTransport> accepted;
    std::thread server([&] { accepted = listener.Accept(5000); });
    std::string failure;
    try {
      client.Open();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    server.join();
    ASSERT_EQ(failure, "");
    ASSERT_NE(accepted, nullptr);
    // Gone at once: the listener's zero linger makes this a reset.
    accepted.reset();
    std::vector<uint8_t> data(1000, 1);
    try {
      for (int i = 0; i < 100; ++i) {
        client.WriteExact(data.data(), data.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ADD_FAILURE() << "writes to a closed peer succeeded";
    } catch (const EIOTransportError& e) {
      EXPECT_EQ(e.Code(), kTransportPeerClosed) << e.what();
    }
    EXPECT_FALSE(client.Active());
  }
}

// The server side of the transport: listen, accept with the peer's address, TLS handshake.
TEST(TlsTransport, ListenAndAccept) {
  TngTCPTransport listener;
  listener.SetHost("127.0.0.1");
  listener.SetPort("0");
  listener.SetUseSSL(true);
  listener.SetServerCertificate(Pki().server.certificate_pem,
                                SecureBuffer(std::string_view(Pki().server.key_pem)));
  listener.Listen();
  EXPECT_EQ(listener.GetLocalAddress(), "127.0.0.1");
  EXPECT_EQ(listener.Accept(50), nullptr);

  TngTCPTransport client;
  client.SetPort(std::to_string(listener.LocalPort()));
  client.SetUseSSL(true);
  client.SetCaCertificates(Pki().ca_pem);
  std::unique_ptr<TngTransport> accepted;
  std::thread server([&] { accepted = listener.Accept(3000); });
  client.Open();
  server.join();
  ASSERT_NE(accepted, nullptr);
  EXPECT_TRUE(accepted->Active());
  EXPECT_EQ(accepted->Host(), "127.0.0.1");
  EXPECT_EQ(accepted->Port(), std::to_string(client.LocalPort()));

  client.WriteExact("ping", 4);
  client.Flush();
  char in[4] = {};
  accepted->ReadExact(in, 4);
  EXPECT_EQ(std::string(in, 4), "ping");
  accepted->WriteExact("pong", 4);
  accepted->Flush();
  client.ReadExact(in, 4);
  EXPECT_EQ(std::string(in, 4), "pong");
  // The client closes first (the accepted side would end with a reset).
  client.Close();
  try {
    accepted->ReadExact(in, 1);
    ADD_FAILURE();
  } catch (const EIOTransportError& e) {
    EXPECT_EQ(e.Code(), kTransportPeerClosed);
    EXPECT_STREQ(e.what(), "-");
  }
}

TEST(TlsTransport, ConnectionRefused) {
  std::string port;
  {
    TngTCPTransport listener;
    listener.SetHost("127.0.0.1");
    listener.SetPort("0");
    listener.Listen();
    port = std::to_string(listener.LocalPort());
  }  // the port is free again
  TngTCPTransport client;
  client.SetHost("127.0.0.1");
  client.SetPort(port);
  try {
    client.Open();
    ADD_FAILURE();
  } catch (const EIOTransportError& e) {
    EXPECT_EQ(e.Code(), ECONNREFUSED);
    EXPECT_EQ(std::string(e.what()).rfind(
                  "TCP/IP socket error " + std::to_string(ECONNREFUSED) + ": ", 0),
              0u)
        << e.what();
  }
  EXPECT_FALSE(client.Active());
}

}  // namespace
}  // namespace pelorin
