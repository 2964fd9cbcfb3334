/*
 * Builds log clients that talk to a TestLogServer and gives tests the means to wait for work on
 * other threads. MakeClient passes its ClientOptions to MakeTransport and hands the finished
 * transport to the client. QueueLink holds posted tasks until the test runs them. SyncWithListener
 * sends a ping through the server and uses Eventually to wait for the answer.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "logclient/client.h"
#include "logclient/owner_thread_link.h"
#include "logclient/tcp_transport.h"
#include "test_log_server.h"
#include "test_pki.h"

namespace pelorin::testing {

// The defaults fit a running test server; a test overrides just the value it is about, such as
// another CA to make the handshake fail.
struct ClientOptions {
  std::string host = "localhost";
  std::string ca_pem = testing_pki::Pki().ca_pem;
  bool tls = true;
  uint32_t transport_timeout = 2000;  // per chunk, and for connect and handshake
  uint32_t default_timeout = 5000;    // reply time-out
};

inline std::unique_ptr<TngTCPTransport> MakeTransport(const TestLogServer& server,
                                                      const ClientOptions& options) {
  auto transport = std::make_unique<TngTCPTransport>();
  transport->SetHost(options.host);
  transport->SetPort(server.PortText());
  transport->SetUseSSL(options.tls);
  transport->SetCaCertificates(options.ca_pem);
  transport->SetTimeout(options.transport_timeout);
  return transport;
}

// A test can name its own client type, provided it has the same three-argument constructor and
// SetAppName.
template <typename Client = TngClient>
std::unique_ptr<Client> MakeClient(const TestLogServer& server, const ClientOptions& options = {}) {
  auto client =
      std::make_unique<Client>(MakeTransport(server, options), options.default_timeout, true);
  client->SetAppName("Pelorin");
  return client;
}

// An owner-thread link for tests: posted tasks wait in a queue until the test runs them.
class QueueLink final : public OwnerThreadLink {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Runs no tasks; it counts the call and returns false once SetQuit(true) was called.
  bool PumpMessages(bool) override {
    ++pumps_;
    return !quit_;
  }
  size_t TaskCount() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  void RunTasks() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // Tasks are taken out under the lock but run without it, so a task may call Post without
      // deadlock. What it posts waits for the next RunTasks.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }
  int Pumps() const { return pumps_.load(); }
  void SetQuit(bool quit) { quit_ = quit; }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<int> pumps_{0};
  std::atomic<bool> quit_{false};
};

template <typename F>
bool Eventually(F condition, int milliseconds = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last check, for a condition that came true during the final sleep.
  return condition();
}

// Returns once the client's listener has handled everything the server sent before: the server
// pings and waits for the answer, which comes after all that in the stream.
inline void SyncWithListener(TestLogServer& server, size_t session = 0) {
  static std::atomic<int> next{100};
  // Wraps at 256: the 157th call gets 0.
  const auto seq = static_cast<uint8_t>(next++);
  server.RunOnSession(session,
                      [seq](ServerSession& s) { s.SendPacket(kPacketData, kChannelPing, seq, 0); });
  // A failure returns from this function only; the calling test goes on.
  ASSERT_TRUE(Eventually([&] {
    for (const auto& r : server.ReceivedPackets()) {
      if (r.packet.channel == kChannelPing && r.packet.seq == seq) return true;
    }
    return false;
  }));
}

}  // namespace pelorin::testing
