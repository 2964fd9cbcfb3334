// A server that answers a call with bytes no sound server sends: the client closes the
// connection and the call fails with an error, quickly and without trusting the sizes it read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "logclient/errors.h"

namespace pelorin {
namespace {

using testing::ClientOptions;
using testing::MakeClient;
using testing::ServerSession;
using testing::TestLogServer;
using Clock = std::chrono::steady_clock;

// Writes the low byte first, as the packet format expects: 0x200C becomes 0C 20.
void U16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void U32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Gives the header a valid check byte, so a reply built on it is refused for its content and not
// for its header, unless the caller alters it afterwards.
std::vector<uint8_t> Header(uint8_t kind, uint16_t channel, uint8_t seq, int32_t length) {
  std::vector<uint8_t> h(kPacketHeaderSize);
  EncodePacketHeader({kind, channel, seq, length}, h.data());
  return h;
}

// Puts a hand-made variant encoding behind a sound header. The body is not checked, which is what
// lets the cases below send contradictory sizes.
std::vector<uint8_t> VariantReply(uint8_t seq, std::vector<uint8_t> body) {
  std::vector<uint8_t> p = Header(kPacketVariant, kChannelCall, seq, 16);
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// Peak resident memory of the process (kB).
long PeakRssKb() {
  // Finds the VmHWM line and converts the text after its six-character label; stol skips the
  // blanks and stops at the unit, so "VmHWM: 5120 kB" gives 5120. Without such a line the result
  // is 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// One case of the table. The bytes are built when the call arrives, because the reply must carry
// that call's sequence number to be matched with it.
struct HostileReply {
  const char* name;
  std::function<std::vector<uint8_t>(uint8_t seq)> bytes;
  const char* message;  // start of the error the call fails with
  // Most cases break the stream and must end the connection; a case that leaves it readable sets
  // this to false.
  bool closes = true;
};

std::vector<HostileReply> Replies() {
  std::vector<HostileReply> r;
  r.push_back({"negative data length",
               [](uint8_t seq) { return Header(kPacketData, kChannelCall, seq, -5); },
               "Invalid packet: negative length -5."});
  // The largest positive 32-bit length passes a check for negative values, so it needs an upper
  // limit of its own.
  r.push_back({"huge data length",
               [](uint8_t seq) { return Header(kPacketData, kChannelCall, seq, 0x7FFFFFFF); },
               "Invalid packet: body of 2147483647 bytes."});
  // 60 << 20 is 62914560 bytes, which gets past the length check. No body follows, so the read
  // fails when the transport's time-out runs out.
  r.push_back({"large data length never backed by data",
               [](uint8_t seq) { return Header(kPacketData, kChannelCall, seq, 60 << 20); },
               "Stream read error"});
  // The length is checked even when the packet kind is not known.
  r.push_back({"unknown kind with negative length",
               [](uint8_t seq) { return Header(77, kChannelCall, seq, -1); },
               "Invalid packet: negative length -1."});
  // The stream is out of step: the call sees the connection closed (the reason is logged).
  r.push_back({"bad check byte",
               [](uint8_t seq) {
                 auto h = Header(kPacketInteger, kChannelCall, seq, 0);
                 // The first byte is the check byte. XOR with a value other than zero is certain
                 // to change it, so the header can no longer match.
                 h[0] ^= 0xA5;
                 return h;
               },
               "Connection was closed by remote peer."});
  r.push_back({"file packet",
               [](uint8_t seq) {
                 auto p = Header(kPacketFile, kChannelCall, seq, 3);
                 // A complete file packet: name length 1, the name "x", then the 3 content bytes
                 // the header announces. It is refused because receiving files is off, not because
                 // it is malformed.
                 p.insert(p.end(), {1, 'x', 'a', 'b', 'c'});
                 return p;
               },
               "File transfer is disabled on receiving side."});
  r.push_back({"huge array count",
               [](uint8_t seq) {
                 std::vector<uint8_t> b;
                 // An array starts with its type word and its number of dimensions; each dimension
                 // then takes two 32-bit values, the first being its element count. No elements
                 // follow this one.
                 U16(b, 0x200C);
                 U16(b, 1);
                 U32(b, 0x7FFFFFFF);
                 U32(b, 0);
                 return VariantReply(seq, b);
               },
               "Invalid packet: array of 2147483647 elements."});
  r.push_back({"array count product overflow",
               [](uint8_t seq) {
                 std::vector<uint8_t> b;
                 U16(b, 0x2011);
                 U16(b, 4);
                 // Four counts of 4294967295 multiply to nearly 2 to the power of 128. A product
                 // kept in 64 bits would wrap, so the bounds must be rejected before the result is
                 // used as a size.
                 for (int i = 0; i < 4; ++i) {
                   U32(b, 0xFFFFFFFF);
                   U32(b, 0);
                 }
                 return VariantReply(seq, b);
               },
               "Invalid packet: array bounds out of range."});
  r.push_back({"deep nesting",
               [](uint8_t seq) {
                 std::vector<uint8_t> b;
                 // Each level is a one-element array holding the next, 12 bytes per level and
                 // about 1.2 MB in all. A decoder that recursed without a limit could exhaust its
                 // stack, so it must stop at 32 levels.
                 for (int i = 0; i < 100000; ++i) {
                   U16(b, 0x200C);
                   U16(b, 1);
                   U32(b, 1);
                   U32(b, 0);
                 }
                 return VariantReply(seq, b);
               },
               "Invalid packet: variant arrays nested deeper than 32."});
  r.push_back({"huge string",
               [](uint8_t seq) {
                 std::vector<uint8_t> b;
                 U16(b, 0x100);
                 // Claims 2147483632 bytes of text with none behind it. The expected message is
                 // only a beginning, so the size named after it is left open.
                 U32(b, 0x7FFFFFF0);
                 return VariantReply(seq, b);
               },
               "Invalid packet: variant needs more than"});
  r.push_back({"negative string length",
               [](uint8_t seq) {
                 std::vector<uint8_t> b;
                 U16(b, 8);
                 // Read as a signed 32-bit number, 0xFFFFFFFE is -2.
                 U32(b, 0xFFFFFFFE);
                 return VariantReply(seq, b);
               },
               "Invalid packet: negative string length -2."});
  r.push_back({"unknown variant type",
               [](uint8_t seq) {
                 std::vector<uint8_t> b;
                 // 0x55 is 85 in decimal, the number the message has to name.
                 U16(b, 0x55);
                 U32(b, 0);
                 return VariantReply(seq, b);
               },
               "Invalid packet: unsupported variant type 85."});
  r.push_back({"number in a string array",
               [](uint8_t seq) {
                 std::vector<uint8_t> b;
                 // The array declares type 8 for its elements, but its single element is tagged as
                 // type 3. Accepting it would treat the number's four bytes as a string.
                 U16(b, 0x2008);
                 U16(b, 1);
                 U32(b, 1);
                 U32(b, 0);
                 U16(b, 3);
                 U32(b, 0x41414141);
                 return VariantReply(seq, b);
               },
               "Invalid packet: element of type 3 in an array of type 8."});
  // A readable packet whose content makes no error report: the stream is still in step, so
  // the connection stays; the call fails with what was wrong.
  r.push_back({"error report that is no array",
               [](uint8_t) {
                 // The body is a plain integer where an error report should be an array. It goes
                 // out on the error channel with sequence number 0, so it reaches the waiting call
                 // as an error and not as its reply.
                 std::vector<uint8_t> b;
                 U16(b, 3);
                 U32(b, 9);
                 auto p = Header(kPacketVariant, kChannelError, 0, 16);
                 p.insert(p.end(), b.begin(), b.end());
                 return p;
               },
               "The server reported an error in a form that cannot be read.", false});
  return r;
}

TEST(HostileServer, ClosesTheConnectionWithAnErrorInBoundedMemory) {
  // Declared before the server, so the table is destroyed after it and the interceptor's reference
  // stays valid for as long as the server can use it.
  const std::vector<HostileReply> replies = Replies();
  TestLogServer server;
  server.SetInterceptor([&](ServerSession& s, const TngPacket& p) {
    if (p.channel != kChannelCall) return false;
    // Element 1 of the call is its argument array, and the first argument is the index of the
    // reply to send.
    const size_t which =
        static_cast<size_t>(p.variant.ArrayRef().GetFlat(1).ArrayRef().GetFlat(0).AsInteger());
    s.SendRaw(replies.at(which).bytes(p.seq));
    return true;
  });
  // The peak never falls, so one comparison at the end covers all cases together. The limit there
  // is 102400 kB, far below the 2 GB that several replies claim.
  const long peak_before = PeakRssKb();
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(replies[i].name);
    ClientOptions options;
    // The transport's time-out ends what stalls, long before the reply time-out would; the
    // bound below leaves room for a slow decoder on a busy machine.
    options.transport_timeout = 400;
    options.default_timeout = 30000;
    // Each case gets a new client, since most of them end the connection.
    auto client = MakeClient(server, options);
    client->SetActive(true);
    const auto start = Clock::now();
    try {
      client->CallMethodWithArgs("Hostile", {TVariant::Integer(static_cast<int32_t>(i))});
      ADD_FAILURE() << "the call succeeded";
    } catch (const ECIOError& e) {
      // rfind with start position 0 returns 0 only when the text begins with the expected message,
      // so details after it may vary. An exception of another type is not caught here and fails
      // the test.
      EXPECT_EQ(std::string(e.what()).rfind(replies[i].message, 0), 0u) << e.what();
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(15000));
    // Checked in both directions: a broken stream must be closed, and the unreadable error report
    // must leave the connection open.
    EXPECT_EQ(client->IsConnected(), !replies[i].closes);
    if (replies[i].closes) {
      EXPECT_TRUE(testing::Eventually([&] { return !client->ListenerRunning(); }));
    }
  }
  // Nothing the server claimed was allocated ahead of the bytes that backed it.
  EXPECT_LT(PeakRssKb() - peak_before, 100 * 1024);
}

}  // namespace
}  // namespace pelorin
