// Several clients on threads, each with its own connection, call at once: every call arrives
// exactly once and in order per client, and every caller gets its own answer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"

namespace pelorin {
namespace {

using testing::MakeClient;
using testing::ServerSession;
using testing::TestLogServer;

TEST(Load, EightClientsTwoThousandCallsEach) {
  constexpr int kClients = 8;
  constexpr int kCalls = 2000;
  TestLogServer server;
  server.SetMethod("Record",
                   [](ServerSession&, const TSafeArray& args) { return args.GetFlat(1); });
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      try {
        // The test is about order and completeness, not speed: on a loaded machine (sanitizers,
        // every test in parallel) a handshake or a reply may take far longer than usual.
        testing::ClientOptions patient;
        patient.transport_timeout = 30000;
        patient.default_timeout = 60000;
        auto client = MakeClient(server, patient);
        client->SetActive(true);
        for (int n = 0; n < kCalls; ++n) {
          const TVariant answer =
              client->CallMethodWithArgs("Record", {TVariant::Integer(c), TVariant::Integer(n)});
          if (answer.AsInteger() != n) {
            failures[static_cast<size_t>(c)] = "wrong answer at " + std::to_string(n);
            return;
          }
        }
      } catch (const std::exception& e) {
        failures[static_cast<size_t>(c)] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");

  std::map<int, std::vector<int>> by_client;
  std::map<int, size_t> connection_of;
  for (const auto& call : server.Calls()) {
    ASSERT_EQ(call.method, "Record");
    const int client = call.arguments.ArrayRef().GetFlat(0).AsInteger();
    by_client[client].push_back(call.arguments.ArrayRef().GetFlat(1).AsInteger());
    const auto [it, inserted] = connection_of.emplace(client, call.connection);
    EXPECT_EQ(it->second, call.connection) << "one connection per client";
  }
  ASSERT_EQ(by_client.size(), static_cast<size_t>(kClients));
  for (const auto& [client, numbers] : by_client) {
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kCalls)) << "client " << client;
    for (int n = 0; n < kCalls; ++n) {
      ASSERT_EQ(numbers[static_cast<size_t>(n)], n) << "client " << client;
    }
  }
}

}  // namespace
}  // namespace pelorin
