#include <gtest/gtest.h>

#include <chrono>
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

// A server that sends TLS 1.3 session tickets, records without data: the listener treats them
// as "nothing yet" and does not wait for a packet header that never comes (which would break
// the connection after the transport's time-out).
TEST(TlsTransport, SessionTicketsDoNotParkTheListener) {
  TestLogServer server;
  ClientOptions options;
  options.transport_timeout = 300;
  auto client = MakeClient(server, options);
  client->SetActive(true);
  for (int round = 0; round < 3; ++round) {
    server.RunOnSession(0, [](ServerSession& s) { s.SendSessionTickets(2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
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
