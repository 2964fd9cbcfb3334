// Large replies are received ahead of their decoding by a helper thread of the transport. These
// tests send bodies well past the point where it starts and check that the stream stays in
// step, that time-outs, closes and disconnects still end the read, and that a slow but steady
// reply keeps its waiter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"
#include "logclient/client.h"
#include "logclient/errors.h"
#include "platform/text_time/clock.h"
#include "watched_clock.h"

namespace pelorin {
namespace {

using testing::ClientOptions;
using testing::Eventually;
using testing::MakeClient;
using testing::ServerSession;
using testing::TestLogServer;
using Clock = std::chrono::steady_clock;

// A table like the log's, rows x 9, about 100 bytes a row; `tag` makes each table its own.
TVariant Table(int rows, int tag) {
  TVariant table = TVariant::Array(kVtVariant, {{static_cast<uint32_t>(rows), 0}, {9, 0}});
  TSafeArray& cells = table.ArrayRef();
  for (int r = 0; r < rows; ++r) {
    cells.Set({r, 0}, TVariant::Date(45000.0 + r));
    cells.Set({r, 1}, TVariant::Integer(r * 10 + tag));
    cells.Set({r, 2}, TVariant::OleStr("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    cells.Set({r, 3}, r % 2 ? TVariant::Null() : TVariant::OleStr("YWxpY2U="));
    cells.Set({r, 4}, TVariant());
    cells.Set({r, 5}, TVariant::Boolean(r % 3 == 0));
    cells.Set({r, 6}, TVariant::OleStr("HOST"));
    cells.Set({r, 7}, TVariant::Double(r / 7.0));
    cells.Set({r, 8},
              TVariant::OleStr("row " + std::to_string(r) + " of table " + std::to_string(tag)));
  }
  return table;
}

std::vector<uint8_t> PacketBytes(uint8_t kind, uint16_t channel, uint8_t seq, int32_t length,
                                 std::span<const uint8_t> body) {
  std::vector<uint8_t> bytes(kPacketHeaderSize);
  EncodePacketHeader({kind, channel, seq, length}, bytes.data());
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

std::vector<uint8_t> VariantReply(uint8_t seq, const TVariant& value) {
  SecureBuffer body;
  SendVariant(value, true, body);
  return PacketBytes(kPacketVariant, kChannelCall, seq, kVariantPacketLength, body.span());
}

std::string MethodOf(const TngPacket& p) { return p.variant.ArrayRef().GetFlat(0).AsString(); }

template <typename F>
std::string FailureOf(F call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

constexpr int kRows = 6000;  // about 600 KB

// Each large reply leaves in one write together with a ping that carries a large body, so the
// bytes after the reply are received ahead with it; they must still be read as the next packet.
// Two in a row, then a small call, on one connection.
TEST(ReadAhead, LargeRepliesKeepTheStreamInStep) {
  TestLogServer server;
  server.SetInterceptor([](ServerSession& s, const TngPacket& p) {
    if (p.channel != kChannelCall || MethodOf(p) != "Table") return false;
    const int tag = p.variant.ArrayRef().GetFlat(1).ArrayRef().GetFlat(0).AsInteger();
    std::vector<uint8_t> bytes = VariantReply(p.seq, Table(kRows, tag));
    const std::vector<uint8_t> filler(400000, static_cast<uint8_t>(tag));
    const std::vector<uint8_t> ping =
        PacketBytes(kPacketData, kChannelPing, static_cast<uint8_t>(40 + tag), 400000, filler);
    bytes.insert(bytes.end(), ping.begin(), ping.end());
    s.SendRaw(bytes);
    return true;
  });
  auto client = MakeClient(server);
  client->SetActive(true);
  for (int tag : {1, 2}) {
    const TVariant table = client->CallMethodWithArgs("Table", {TVariant::Integer(tag)});
    EXPECT_EQ(table, Table(kRows, tag)) << tag;
  }
  EXPECT_EQ(client->CallMethodWithArgs("Echo", {TVariant::Integer(3)}),
            TVariant::ArrayOf({TVariant::Integer(3)}));
  EXPECT_TRUE(Eventually([&] {
    int answered = 0;
    for (const auto& r : server.ReceivedPackets()) {
      answered += r.packet.channel == kChannelPing && (r.packet.seq == 41 || r.packet.seq == 42);
    }
    return answered == 2;
  }));
}

// A large body that stops arriving, or whose sender goes away, ends the call within the
// time-out and closes the connection.
TEST(ReadAhead, ABodyThatStopsOrEndsFailsTheCall) {
  struct Case {
    const char* name;
    bool close;  // the server closes; else it stays silent
    const char* failure;
  };
  for (const Case& c :
       {Case{"stalls", false, ""}, Case{"closes", true, "Connection was closed by remote peer."}}) {
    SCOPED_TRACE(c.name);
    TestLogServer server;
    server.SetInterceptor([&c](ServerSession& s, const TngPacket& p) {
      if (p.channel != kChannelCall) return false;
      std::vector<uint8_t> bytes = VariantReply(p.seq, Table(kRows, 0));
      bytes.resize(bytes.size() / 2);
      s.SendRaw(bytes);
      if (c.close) s.Close();
      return true;
    });
    ClientOptions options;
    // The transport's time-out ends the call long before the reply time-out would.
    options.transport_timeout = 500;
    options.default_timeout = 30000;
    auto client = MakeClient(server, options);
    client->SetActive(true);
    const auto start = Clock::now();
    const std::string failure = FailureOf([&] { client->CallMethodWithArgs("Half", {}); });
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(15000));
    if (*c.failure != '\0') {
      EXPECT_EQ(failure, c.failure);
    } else {
      EXPECT_NE(failure.find("Stream read error"), std::string::npos) << failure;
    }
    EXPECT_FALSE(client->IsConnected());
    EXPECT_TRUE(Eventually([&] { return !client->ListenerRunning(); }));
  }
}

// A reply that takes longer than the reply time-out but keeps coming is waited for: half of it
// at once (the rest is then received ahead), the other half in ten slices 300 ms apart by the
// program's clock, which the server moves once the reader has everything sent so far, and
// sends on once the waiter has seen the new time: 3 s in all against a 1.5 s time-out.
TEST(ReadAhead, ASteadyReplyExtendsTheDeadline) {
  SecureBuffer body;
  SendVariant(Table(kRows, 5), true, body);
  testing::WatchedClock clock(1000);
  std::unique_ptr<TngClient> client;  // outlives the server, whose session reads its progress
  std::atomic<uint64_t> before_reply{0};
  TestLogServer server;
  server.SetInterceptor([&](ServerSession& s, const TngPacket& p) {
    if (p.channel != kChannelCall) return false;
    const std::vector<uint8_t> bytes =
        PacketBytes(kPacketVariant, kChannelCall, p.seq, kVariantPacketLength, body.span());
    const std::span<const uint8_t> all(bytes);
    const size_t half = bytes.size() / 2;
    const size_t slice = (bytes.size() - half) / 10 + 1;
    s.SendRaw(all.first(half));
    for (size_t at = half; at < bytes.size(); at += slice) {
      const TngTransport& reader = *client->Transport();
      if (!Eventually([&] { return reader.BytesReceived() == before_reply + at; }, 10000)) {
        ADD_FAILURE() << "the reader never took the reply's first " << at << " bytes";
        break;
      }
      if (!clock.AdvanceAndWaitForALook(300)) {
        ADD_FAILURE() << "the waiter gave up";
        break;
      }
      s.SendRaw(all.subspan(at, std::min(slice, bytes.size() - at)));
    }
    return true;
  });
  ClientOptions options;
  options.default_timeout = 1500;
  // Only the reply's time-out is in question: the connection waits far longer for each chunk.
  options.transport_timeout = 30000;
  client = MakeClient(server, options);
  client->SetActive(true);
  ScopedClockOverride use_clock(clock);
  before_reply = client->Transport()->BytesReceived();
  const uint32_t start = GetTickCount();
  EXPECT_EQ(client->CallMethodWithArgs("Slow", {}), Table(kRows, 5));
  EXPECT_GT(GetTickCount() - start, options.default_timeout);
}

// Disconnecting while the helper waits for the rest of a large body returns at once.
TEST(ReadAhead, DisconnectEndsTheHelper) {
  TestLogServer server;
  server.SetInterceptor([](ServerSession& s, const TngPacket& p) {
    if (p.channel != kChannelCall) return false;
    std::vector<uint8_t> bytes = VariantReply(p.seq, Table(kRows, 0));
    bytes.resize(bytes.size() / 2);
    s.SendRaw(bytes);
    return true;
  });
  ClientOptions options;
  options.transport_timeout = 5000;
  options.default_timeout = 20000;
  auto client = MakeClient(server, options);
  client->SetActive(true);
  std::string failure;
  std::thread caller([&] { failure = FailureOf([&] { client->CallMethodWithArgs("Half", {}); }); });
  // The reader has taken everything the helper received and waits for the rest.
  EXPECT_TRUE(Eventually([&] { return client->Transport()->WaitingMidPacket(); }, 5000));
  const auto start = Clock::now();
  client->SetActive(false);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(client->ListenerRunning());
  caller.join();
  EXPECT_EQ(failure, "Connection was closed by remote peer.");
}

}  // namespace
}  // namespace pelorin
