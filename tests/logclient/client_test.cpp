/*
 * Runs a client against a TestLogServer and checks both ends: what the caller gets back and which
 * packets the server received. A test creates the server, makes a client for it and activates the
 * client, after which calls block until a reply, an error, a time-out or a disconnect ends them.
 * An interceptor that returns true takes a packet over, which lets a test withhold, delay or cut
 * short the reply. Replies and errors come in through the listener thread, so tests wait with
 * SyncWithListener or Eventually before they look at state that thread changes.
 */
#include "logclient/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"
#include "crypto/password_digest.h"
#include "logclient/errors.h"
#include "platform/accounts/accounts.h"
#include "platform/system/guid.h"

namespace pelorin {
namespace {

using testing::ClientOptions;
using testing::Eventually;
using testing::MakeClient;
using testing::ServerError;
using testing::ServerSession;
using testing::TestLogServer;
using Clock = std::chrono::steady_clock;

// Drops the first and last character, the braces around the GUID text. Every call makes a new
// value, so databases, users and items do not collide.
std::string GuidText() {
  const std::string braced = GuidToString(NewGuid());
  return braced.substr(1, braced.size() - 2);
}

// Counts only packets on the call channel, so the hello and client info packets of the handshake
// do not disturb the number.
size_t CallPackets(TestLogServer& server) {
  size_t n = 0;
  for (const auto& r : server.ReceivedPackets()) n += r.packet.channel == kChannelCall ? 1 : 0;
  return n;
}

// Runs the call and returns the message (and code) it fails with.
template <typename F>
std::pair<std::string, int32_t> FailureOf(F call) {
  // EngError is caught first because it carries a code; another Exception gives code 0. A call
  // that succeeds returns "no failure", which then shows up as a plain mismatch in the comparison.
  // Exceptions of other types pass through and fail the test.
  try {
    call();
  } catch (const EngError& e) {
    return {e.what(), e.Code()};
  } catch (const Exception& e) {
    return {e.what(), 0};
  }
  return {"no failure", 0};
}

TEST(Client, ConnectIdentifyLoginAttachAndCall) {
  TestLogServer server;
  auto client = MakeClient(server);
  client->SetActive(true);
  EXPECT_TRUE(client->IsConnected());
  EXPECT_TRUE(client->ListenerRunning());
  // Once connected, the listener is the thread that owns reading, so calls from the test thread
  // wait for it to hand them their reply.
  EXPECT_EQ(client->OwnerThreadId(), client->ListenerThreadId());
  client->Login("", Sha1DigestBase64(""));
  client->AttachService("LogSvc");
  const TVariant result =
      client->CallMethodWithArgs("Echo", {TVariant::Integer(7), TVariant::OleStr("x\xC3\xA9")});
  EXPECT_EQ(result, TVariant::ArrayOf({TVariant::Integer(7), TVariant::OleStr("x\xC3\xA9")}));

  // One packet for each step, in order: hello, client info, login, attach, call. The first two
  // come from SetActive alone.
  const auto received = server.ReceivedPackets();
  ASSERT_EQ(received.size(), 5u);
  const TngPacket& hello = received[0].packet;
  EXPECT_EQ(hello.channel, kChannelHello);
  EXPECT_EQ(hello.kind, kPacketData);
  EXPECT_EQ(hello.seq, 1);
  EXPECT_EQ(hello.data, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));
  const TngPacket& info = received[1].packet;
  EXPECT_EQ(info.channel, kChannelClientInfo);
  ASSERT_EQ(info.data.size(), kClientInfoSize);
  const std::string computer = LocalAccountDomain().substr(0, kComputerNameChars);
  EXPECT_EQ(info.data[0], computer.size());
  EXPECT_EQ(std::string(info.data.begin() + 1, info.data.begin() + 1 + info.data[0]), computer);
  // The second field starts at 16, after the computer name's length byte and its 15 characters.
  // Its own length byte is 7, so the text fills bytes 17 to 23.
  EXPECT_EQ(info.data[16], 7);
  EXPECT_EQ(std::string(info.data.begin() + 17, info.data.begin() + 24), "Pelorin");
  const TngPacket& login = received[2].packet;
  EXPECT_EQ(login.channel, kChannelLogin);
  ASSERT_EQ(login.data.size(), kLoginSize);
  EXPECT_EQ(login.data[0], 0);
  // The digest field follows the 21 bytes of the first field. A SHA-1 digest has 20 bytes, which
  // Base64 turns into 28 characters, at bytes 22 to 49.
  EXPECT_EQ(login.data[21], 28);
  EXPECT_EQ(std::string(login.data.begin() + 22, login.data.begin() + 50),
            "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  const TngPacket& attach = received[3].packet;
  EXPECT_EQ(attach.channel, kChannelAttach);
  ASSERT_EQ(attach.data.size(), kAttachSize);
  // The name's length byte comes second, after the leading 1; the padding behind the name is not
  // compared here.
  EXPECT_EQ(std::vector<uint8_t>(attach.data.begin(), attach.data.begin() + 8),
            (std::vector<uint8_t>{1, 6, 'L', 'o', 'g', 'S', 'v', 'c'}));
  const TngPacket& call = received[4].packet;
  EXPECT_EQ(call.channel, kChannelCall);
  EXPECT_EQ(call.kind, kPacketVariant);
  EXPECT_EQ(call.length, 16);
  // A call travels as one array of three elements: the method name, the nested array of arguments
  // and a boolean.
  EXPECT_EQ(
      call.variant,
      TVariant::ArrayOf({TVariant::OleStr("Echo"),
                         TVariant::ArrayOf({TVariant::Integer(7), TVariant::OleStr("x\xC3\xA9")}),
                         TVariant::Boolean(true)}));

  client->SetActive(false);
  EXPECT_FALSE(client->IsConnected());
  EXPECT_FALSE(client->ListenerRunning());
  // The server must see the connection end too, not just the client's own flags change.
  EXPECT_TRUE(server.WaitForClosedConnections(1, 3000));
}

// The log service as the action-log client will use it: identify the database, log actions,
// read the log back as a two-dimensional array (rows first).
TEST(Client, LogServiceRoundTrip) {
  TestLogServer server;
  auto client = MakeClient(server);
  client->SetActive(true);
  client->Login("", Sha1DigestBase64(""));
  client->AttachService("LogSvc");
  const std::string database = GuidText();
  // A wrong digest is refused with a marker text, and the connection stays usable for the second
  // attempt below.
  const auto bad = FailureOf([&] {
    client->CallMethodWithArgs(
        "ConnectLog", {TVariant::OleStr(database), TVariant::OleStr(Sha1DigestBase64("wrong"))});
  });
  EXPECT_EQ(bad.first, "@@badpwd");
  // The reply after the error is dropped; the next call starts once the listener took it.
  testing::SyncWithListener(server);
  client->CallMethodWithArgs(
      "ConnectLog",
      {TVariant::OleStr(database), TVariant::OleStr(Sha1DigestBase64("log server secret"))});
  const std::string user = GuidText();
  const std::string item = GuidText();
  for (int code : {3, 5, 7, 8, 9, 10}) {
    // Only code 7 carries an item and its number; the other rows must keep null in those columns.
    // Code 7 is logged third, so it is looked up as row 2 below.
    const bool with_item = code == 7;
    client->CallMethodWithArgs(
        "LogAction", {TVariant::Integer(code), TVariant::OleStr(user), TVariant::OleStr("YWxpY2U="),
                      with_item ? TVariant::OleStr(item) : TVariant::Null(),
                      with_item ? TVariant::Integer(4) : TVariant::Null(),
                      TVariant::OleStr("text " + std::to_string(code))});
  }
  const TVariant log = client->CallMethodWithArgs(
      "GetLog", {TVariant::OleStr(""), TVariant::Double(0), TVariant::Double(0),
                 TVariant::Integer(0), TVariant::OleStr(""), TVariant::OleStr("")});
  ASSERT_TRUE(log.IsArray());
  const TSafeArray& rows = log.ArrayRef();
  ASSERT_EQ(rows.DimCount(), 2u);
  // High bounds are inclusive: 0 to 5 gives the six logged actions, 0 to 8 gives nine columns.
  ASSERT_EQ(rows.HighBound(0), 5);
  ASSERT_EQ(rows.HighBound(1), 8);
  EXPECT_EQ(rows.Get({2, 1}).AsInteger(), 7);
  EXPECT_EQ(rows.Get({2, 2}).AsString(), user);
  EXPECT_EQ(rows.Get({2, 3}).AsString(), "YWxpY2U=");
  EXPECT_EQ(rows.Get({2, 4}).AsString(), item);
  EXPECT_EQ(rows.Get({2, 5}).AsInteger(), 4);
  EXPECT_TRUE(rows.Get({0, 4}).IsNull());
  EXPECT_EQ(rows.Get({5, 8}).AsString(), "text 10");
  // The computer name was no argument of LogAction. It matches the name the client sent in its
  // client info, cut to 15 characters.
  EXPECT_EQ(rows.Get({4, 6}).AsString(), LocalAccountDomain().substr(0, 15));
  EXPECT_GT(rows.Get({0, 0}).AsDouble(), 40000.0);
  // Only the rows of one item.
  const TVariant one = client->CallMethodWithArgs(
      "GetLog", {TVariant::OleStr(item), TVariant::Double(0), TVariant::Double(0),
                 TVariant::Integer(0), TVariant::OleStr(""), TVariant::OleStr("")});
  // A high bound of 0 means exactly one row: the action with code 7 is the only one logged with
  // this item.
  EXPECT_EQ(one.ArrayRef().HighBound(0), 0);
}

TEST(Client, ServerErrorReachesTheCallerWithItsCode) {
  TestLogServer server;
  // The handler's exception goes to the client as an error report, and the waiting call must raise
  // it with both message and code.
  server.SetMethod("Fail", [](ServerSession&, const TSafeArray&) -> TVariant {
    throw ServerError{"Database is locked", 42};
  });
  auto client = MakeClient(server);
  client->SetActive(true);
  const auto failure = FailureOf([&] { client->CallMethodWithArgs("Fail", {}); });
  EXPECT_EQ(failure.first, "Database is locked");
  EXPECT_EQ(failure.second, 42);
  // Lets the listener finish with what followed the error, so that the Echo below cannot be mixed
  // up with the failed call.
  testing::SyncWithListener(server);
  EXPECT_EQ(client->CallMethodWithArgs("Echo", {TVariant::Integer(1)}),
            TVariant::ArrayOf({TVariant::Integer(1)}));
  // The waiting call took the error itself, so nothing may be left over to fail a later call.
  EXPECT_EQ(client->QueuedErrorCount(), 0u);
}

// Errors that come while no call waits stay queued for the next calls; the same message twice
// in a row is queued once.
TEST(Client, ErrorsWhileIdleAreRaisedByTheNextCalls) {
  TestLogServer server;
  auto client = MakeClient(server);
  client->SetActive(true);
  server.RunOnSession(0, [](ServerSession& s) {
    s.SendError("first", 1);
    s.SendError("first", 1);
    s.SendError("second", 2);
  });
  // The count is only meaningful once the listener has read all three reports. The repeated
  // "first" is dropped, which leaves 2.
  testing::SyncWithListener(server);
  EXPECT_EQ(client->QueuedErrorCount(), 2u);
  // Each call takes one queued error, oldest first. The third call finds the queue empty and works
  // normally.
  EXPECT_EQ(FailureOf([&] { client->CallMethodWithArgs("Echo", {}); }),
            std::make_pair(std::string("first"), 1));
  EXPECT_EQ(FailureOf([&] { client->CallMethodWithArgs("Echo", {}); }),
            std::make_pair(std::string("second"), 2));
  EXPECT_NO_THROW(client->CallMethodWithArgs("Echo", {}));
}

// With an owner-thread link, an error that arrives while no call waits is handed to the owner
// thread, which takes it off the queue; a task that runs after its client is gone does nothing.
TEST(Client, PostedErrorsRunOnTheOwnerThreadAndOutliveNoClient) {
  TestLogServer server;
  // The link is shared, so it and its queued tasks live on after the client is destroyed. The test
  // thread plays the owner thread by calling RunTasks.
  auto link = std::make_shared<testing::QueueLink>();
  auto client = MakeClient(server);
  client->SetOwnerThreadLink(link);
  client->SetActive(true);
  server.RunOnSession(0, [](ServerSession& s) { s.SendError("late", 5); });
  // The error is in the client's queue and a task for it is in the link; running the task empties
  // the client's queue, so the next call does not raise it.
  ASSERT_TRUE(Eventually([&] { return link->TaskCount() == 1; }));
  EXPECT_EQ(client->QueuedErrorCount(), 1u);
  link->RunTasks();
  EXPECT_EQ(client->QueuedErrorCount(), 0u);
  EXPECT_NO_THROW(client->CallMethodWithArgs("Echo", {}));

  server.RunOnSession(0, [](ServerSession& s) { s.SendError("after the end", 6); });
  // A count of 1 again shows that RunTasks removed the earlier task. This one is left waiting
  // while the client is destroyed.
  ASSERT_TRUE(Eventually([&] { return link->TaskCount() == 1; }));
  client.reset();
  link->RunTasks();  // finds no client
}

TEST(Client, PingIsAnsweredWhileACallWaits) {
  TestLogServer server;
  std::atomic<int> call_seq{-1};
  // The call is not answered at first: its sequence number is kept and a ping with number 77 goes
  // out instead. Only the ping's answer, an integer packet with the same number and value 1,
  // releases the reply. A client that did not answer pings during a call would therefore time out.
  server.SetInterceptor([&](ServerSession& s, const TngPacket& p) {
    if (p.channel == kChannelCall && p.variant.ArrayRef().GetFlat(0).AsString() == "Slow") {
      call_seq = p.seq;
      s.SendPacket(kPacketData, kChannelPing, 77, 0);
      return true;
    }
    if (p.channel == kChannelPing && p.kind == kPacketInteger && p.seq == 77 && p.length == 1) {
      s.SendVariant(kChannelCall, static_cast<uint8_t>(call_seq.load()), TVariant::Integer(5));
      return true;
    }
    return false;
  });
  auto client = MakeClient(server);
  client->SetActive(true);
  EXPECT_EQ(client->CallMethodWithArgs("Slow", {}), TVariant::Integer(5));
}

TEST(Client, RepliesThatDoNotComeTimeOut) {
  TestLogServer server;
  // Atomic because the test thread changes it while the interceptor reads it on the server's side.
  std::atomic<bool> swallow_hello{true};
  server.SetInterceptor([&](ServerSession&, const TngPacket& p) {
    // While the flag is set the hello gets no answer, so the connection attempt itself must time
    // out.
    if (p.channel == kChannelHello) return swallow_hello.load();
    return p.channel == kChannelCall && p.variant.ArrayRef().GetFlat(0).AsString() == "Never";
  });
  ClientOptions options;
  options.default_timeout = 1000;
  auto client = MakeClient(server, options);
  // A server that does not answer the hello.
  auto start = Clock::now();
  EXPECT_EQ(FailureOf([&] { client->SetActive(true); }).first, "Server reply timeout (1 seconds).");
  // The upper bound leaves slack over the 1 s limit but catches a second wait of the same length
  // or longer.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
  // Clears what the failed attempt left behind before the same client connects again, this time
  // with the hello answered.
  client->SetActive(false);
  swallow_hello = false;
  client->SetActive(true);
  start = Clock::now();
  EXPECT_EQ(FailureOf([&] { client->CallMethodWithArgs("Never", {}); }).first,
            "Server reply timeout (1 seconds).");
  // Allows 50 ms of timer inaccuracy below the 1000 ms limit, yet still catches a call that gives
  // up early.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(950));
  // A time-out given with the call replaces the default of 1000 ms, and the message must name the
  // value in use.
  EXPECT_EQ(FailureOf([&] { client->CallMethodWithArgs("Never", {}, true, 2000); }).first,
            "Server reply timeout (2 seconds).");
}

TEST(Client, PeerThatClosesDuringACall) {
  TestLogServer server;
  server.SetInterceptor([](ServerSession& s, const TngPacket& p) {
    if (p.channel != kChannelCall) return false;
    s.Close();
    return true;
  });
  auto client = MakeClient(server);
  client->SetActive(true);
  EXPECT_EQ(FailureOf([&] { client->CallMethodWithArgs("Bye", {}); }).first,
            "Connection was closed by remote peer.");
  EXPECT_FALSE(client->IsConnected());
  // The listener ends on its own thread, which may be slightly later than the moment the caller
  // gets its error.
  EXPECT_TRUE(Eventually([&] { return !client->ListenerRunning(); }));
  // A call started after the close is refused before anything is sent, so its message differs from
  // that of the interrupted one.
  EXPECT_EQ(FailureOf([&] { client->CallMethodWithArgs("Echo", {}); }).first,
            "Transport is not open.");
}

// The listener waits inside a body that stopped arriving (5 s per chunk); disconnecting shuts
// the socket down so that it returns at once, and joins it.
TEST(Client, DisconnectStopsAListenerStuckInARead) {
  TestLogServer server;
  // The header announces 1000 body bytes but only 10 follow, which leaves the listener in the
  // middle of a packet.
  server.SetInterceptor([](ServerSession& s, const TngPacket& p) {
    if (p.channel != kChannelCall) return false;
    uint8_t header[kPacketHeaderSize];
    EncodePacketHeader({kPacketData, kChannelCall, p.seq, 1000}, header);
    s.SendRaw(header);
    s.SendRaw(std::vector<uint8_t>(10, 0));
    return true;
  });
  ClientOptions options;
  // Both time-outs are far longer than the 1000 ms allowed for the disconnect, so neither of them
  // can be what ends the read.
  options.transport_timeout = 5000;
  options.default_timeout = 20000;
  auto client = MakeClient(server, options);
  client->SetActive(true);
  std::string failure;
  std::thread caller(
      [&] { failure = FailureOf([&] { client->CallMethodWithArgs("Stuck", {}); }).first; });
  // Disconnecting earlier could catch the listener between packets, which would not exercise the
  // stuck read.
  EXPECT_TRUE(Eventually([&] { return client->Transport()->WaitingMidPacket(); }));
  const auto start = Clock::now();
  client->SetActive(false);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(client->ListenerRunning());
  // The failure text is written by the caller thread, so it may only be read after the join.
  caller.join();
  EXPECT_EQ(failure, "Connection was closed by remote peer.");
}

TEST(Client, DisconnectWakesEveryWaitingCaller) {
  TestLogServer server;
  server.SetInterceptor(
      [](ServerSession&, const TngPacket& p) { return p.channel == kChannelCall; });
  auto client = MakeClient(server);
  client->SetActive(true);
  // Sized before the threads start, so each one writes its own element and the vector never moves
  // under them.
  std::vector<std::string> failures(3);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      failures[i] = FailureOf([&] { client->CallMethodWithArgs("Never", {}); }).first;
    });
  }
  // Waits until the server has all three calls. A call sent after the disconnect would fail with
  // another message.
  ASSERT_TRUE(Eventually([&] { return CallPackets(server) == 3; }));
  client->SetActive(false);
  for (auto& t : callers) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "Connection was closed by remote peer.");
}

TEST(Client, ReconnectStartsANewListener) {
  TestLogServer server;
  auto client = MakeClient(server);
  client->SetActive(true);
  EXPECT_NO_THROW(client->CallMethodWithArgs("Echo", {}));
  client->SetActive(false);
  client->SetActive(true);
  EXPECT_TRUE(client->ListenerRunning());
  // The owner must follow the new listener thread; an owner id left from the first connection
  // would not match.
  EXPECT_EQ(client->OwnerThreadId(), client->ListenerThreadId());
  EXPECT_EQ(client->CallMethodWithArgs("Echo", {TVariant::Integer(2)}),
            TVariant::ArrayOf({TVariant::Integer(2)}));
  EXPECT_EQ(server.ConnectionCount(), 2u);
  // Destroying a connected client disconnects it.
  client.reset();
  EXPECT_TRUE(server.WaitForClosedConnections(2, 3000));
}

// A waiting call keeps the owner thread's interface drawn; a quit request ends the wait.
TEST(Client, WaitingCallsPumpTheOwnerThread) {
  TestLogServer server;
  auto link = std::make_shared<testing::QueueLink>();
  std::atomic<int> before{0};
  // Every call packet is taken over, but only "Slow" is ever answered; "Never" stays open so that
  // the quit request has to end it.
  server.SetInterceptor([&](ServerSession& s, const TngPacket& p) {
    if (p.channel != kChannelCall) return false;
    if (p.variant.ArrayRef().GetFlat(0).AsString() == "Slow") {
      // The reply comes once the waiting call has let the owner thread draw a few times.
      Eventually([&] { return link->Pumps() - before >= 3; }, 5000);
      s.SendVariant(kChannelCall, p.seq, TVariant::Integer(1));
    }
    return true;
  });
  auto client = MakeClient(server);
  client->SetOwnerThreadLink(link);
  client->SetActive(true);
  // Pumps that happened before the call are subtracted, so the three that release the reply come
  // from the wait itself.
  before = link->Pumps();
  EXPECT_EQ(client->CallMethodWithArgs("Slow", {}), TVariant::Integer(1));
  EXPECT_GE(link->Pumps() - before.load(), 3);
  // The request is already set when the call begins, so the wait must notice it promptly and fail
  // with ECIOError instead of running on.
  link->SetQuit(true);
  const auto start = Clock::now();
  EXPECT_THROW(client->CallMethodWithArgs("Never", {}), ECIOError);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace pelorin
