#include "logclient/multi_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "logclient/errors.h"
#include "pipe_transport.h"
#include "platform/text_time/clock.h"
#include "watched_clock.h"

namespace pelorin {
namespace {

using testing::MakePipe;
using testing::Pipe;

using Clock = std::chrono::steady_clock;

// A multiplexer over a socket pair, with a listener thread reading like the client's.
class MultiIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Pipe pipe = MakePipe();
    transport_ = pipe.transport.get();
    peer_ = std::move(pipe.peer);
    io_ = std::make_unique<TngMultiIO>(std::move(pipe.transport), 2000);
    io_->SetOnException([this](const std::exception& e) {
      std::lock_guard lock(mutex_);
      errors_.push_back(e.what());
    });
    io_->SetOnLog([this](const std::string& text) {
      std::lock_guard lock(mutex_);
      log_.push_back(text);
    });
    io_->SetOnPacket([this](TngPacketPtr packet) {
      std::lock_guard lock(mutex_);
      dispatched_.push_back(std::move(packet));
    });
    transport_->Open();
  }
  void StartListener() {
    ManualResetEvent started;
    listener_ = std::thread([this, &started] { io_->RunListener(started); });
    started.Wait();
  }
  void TearDown() override {
    transport_->Close();
    if (listener_.joinable()) listener_.join();
  }
  std::vector<std::string> Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  size_t DispatchedCount() {
    std::lock_guard lock(mutex_);
    return dispatched_.size();
  }
  // Waits (a bounded time) until the condition holds.
  template <typename F>
  static bool Eventually(F condition, int milliseconds = 3000) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  }

  testing::PipeTransport* transport_ = nullptr;
  std::unique_ptr<testing::PipePeer> peer_;
  std::unique_ptr<TngMultiIO> io_;
  std::thread listener_;
  std::mutex mutex_;
  std::vector<std::string> errors_;
  std::vector<std::string> log_;
  std::vector<TngPacketPtr> dispatched_;
};

TEST(PacketHeader, LayoutAndCheckByte) {
  uint8_t header[kPacketHeaderSize];
  EncodePacketHeader({kPacketInteger, 0x0102, 7, -1}, header);
  const uint8_t expected[] = {
      static_cast<uint8_t>(3 + 2 + 1 + 7 + 4 * 0xFF), 3, 0x02, 0x01, 7, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(header, header + 9), std::vector<uint8_t>(expected, expected + 9));
  const auto decoded = DecodePacketHeader(header);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->length, -1);
  EXPECT_EQ(decoded->channel, 0x0102);
  header[0] ^= 1;
  EXPECT_FALSE(DecodePacketHeader(header));
}

TEST(PacketHeader, PacketToVariant) {
  auto make = [](uint8_t kind, int32_t length, std::vector<uint8_t> data = {}) {
    auto p = std::make_unique<TngPacket>();
    p->kind = kind;
    p->length = length;
    p->data = std::move(data);
    return p;
  };
  EXPECT_EQ(PacketToVariant(make(kPacketInteger, -5)), TVariant::Integer(-5));
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(PacketToVariant(make(kPacketData, 3, {1, 2, 3})), TVariant::ByteArray(bytes));
  EXPECT_EQ(PacketToVariant(make(77, 3, {1, 2, 3})), TVariant::ByteArray(bytes));
  auto variant = make(kPacketVariant, 16);
  variant->variant = TVariant::OleStr("v");
  EXPECT_EQ(PacketToVariant(std::move(variant)), TVariant::OleStr("v"));
  try {
    PacketToVariant(nullptr);
    FAIL();
  } catch (const EngError& e) {
    EXPECT_STREQ(e.what(), "Data packet can't be converted to variant (nil).");
  }
  try {
    PacketToVariant(make(kPacketData, 0));
    FAIL();
  } catch (const EngError& e) {
    EXPECT_STREQ(e.what(), "Data packet can't be converted to variant (1).");
  }
}

TEST_F(MultiIOTest, SendsWholePacketsInOneWrite) {
  transport_->SetBuffered(true);
  const uint8_t body[] = {'h', 'i'};
  const int before = transport_->WriteCalls();
  io_->SendData(12, body, 2, false, 0);
  EXPECT_EQ(transport_->WriteCalls() - before, 1);
  TngPacketPtr packet = peer_->ReadPacket();
  EXPECT_EQ(packet->channel, 12);
  EXPECT_EQ(packet->seq, 0);
  EXPECT_EQ(packet->data, std::vector<uint8_t>(body, body + 2));

  // An integer packet carries its value in the length field and no body.
  io_->SendInteger(5, -1, false, 0);
  packet = peer_->ReadPacket();
  EXPECT_EQ(packet->kind, kPacketInteger);
  EXPECT_EQ(packet->length, -1);

  // A body of 64 KB or more leaves unbuffered, after the header.
  std::vector<uint8_t> big(100000, 0x5A);
  std::thread reader([&] { packet = peer_->ReadPacket(); });
  io_->SendData(6, big.data(), static_cast<int32_t>(big.size()), false, 0);
  reader.join();
  EXPECT_EQ(packet->data, big);
}

TEST_F(MultiIOTest, SequenceNumbersAndMatching) {
  StartListener();
  // Two waiting requests on one channel get 1 and 2; a third gets 3.
  std::atomic<int> done{0};
  std::vector<TngPacketPtr> replies(3);
  std::vector<std::thread> callers;
  std::vector<uint8_t> seqs;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      replies[static_cast<size_t>(i)] = io_->SendData(9, "x", 1, true, 3000);
      ++done;
    });
    seqs.push_back(peer_->ReadPacket()->seq);
  }
  EXPECT_EQ(seqs, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(io_->NextSequence(9), 4);
  EXPECT_EQ(io_->NextSequence(10), 1);
  // Replies by sequence number, out of order; sequence 0 takes the first pending one.
  peer_->WritePacket(kPacketInteger, 9, 2, 202);
  peer_->WritePacket(kPacketInteger, 9, 0, 100);
  peer_->WritePacket(kPacketInteger, 9, 3, 303);
  for (auto& t : callers) t.join();
  EXPECT_EQ(replies[0]->length, 100);
  EXPECT_EQ(replies[1]->length, 202);
  EXPECT_EQ(replies[2]->length, 303);
  EXPECT_EQ(io_->PendingCount(), 0u);

  // A reply nobody waits for is dispatched.
  peer_->WritePacket(kPacketInteger, 9, 9, 1);
  EXPECT_TRUE(Eventually([&] { return DispatchedCount() == 1; }));
}

TEST_F(MultiIOTest, SequenceNumberAfter255IsZero) {
  StartListener();
  std::vector<std::thread> callers;
  for (int i = 0; i < 255; ++i) {
    callers.emplace_back([&] { io_->SendData(9, "x", 1, true, 10000); });
    EXPECT_EQ(peer_->ReadPacket()->seq, i + 1);
  }
  EXPECT_EQ(io_->NextSequence(9), 0);
  transport_->Close();
  for (auto& t : callers) t.join();
  EXPECT_EQ(io_->PendingCount(), 0u);
}

// A received packet on channel 0 is a reply like any other: it is never the wake-everyone
// completion, so it cannot end up with two owners.
TEST_F(MultiIOTest, ChannelZeroPacketWakesOneWaiter) {
  StartListener();
  std::atomic<int> with_reply{0};
  std::atomic<int> without{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i) {
    callers.emplace_back([&] { (io_->SendData(0, "x", 1, true, 800) ? with_reply : without)++; });
    peer_->ReadPacket();
  }
  peer_->WritePacket(kPacketInteger, 0, 0, 1);
  for (auto& t : callers) t.join();
  EXPECT_EQ(with_reply, 1);
  EXPECT_EQ(without, 1);
}

TEST_F(MultiIOTest, ClosingWakesEveryWaiterAndRefusesNewSends) {
  StartListener();
  std::atomic<int> woken{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&] {
      if (!io_->SendData(4, "x", 1, true, 20000)) ++woken;
    });
    peer_->ReadPacket();
  }
  const auto start = Clock::now();
  transport_->Close();
  for (auto& t : callers) t.join();
  EXPECT_EQ(woken, 3);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  try {
    io_->SendData(4, "x", 1, false, 0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Transport is not open.");
  }
}

TEST_F(MultiIOTest, BadCheckByteClosesTheConnection) {
  StartListener();
  TngPacketPtr reply;
  std::thread caller([&] { reply = io_->SendData(3, "x", 1, true, 5000); });
  peer_->ReadPacket();
  uint8_t header[kPacketHeaderSize];
  EncodePacketHeader({kPacketInteger, 3, 1, 0}, header);
  header[0] ^= 0x55;
  peer_->Write(header);
  caller.join();
  EXPECT_FALSE(reply);
  EXPECT_FALSE(transport_->Active());
  // Nobody is told of the bad packet itself (the caller sees the closed connection); the
  // reason is in the log.
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Log(), (std::vector<std::string>{"Invalid packet: bad check byte."}));
  EXPECT_TRUE(peer_->SeesClose(2000));
}

// A body that stops arriving is a broken stream: the transport is closed, not left mid-packet.
TEST_F(MultiIOTest, BodyThatStopsClosesTheConnection) {
  transport_->SetTimeout(300);
  StartListener();
  TngPacketPtr reply;
  std::thread caller([&] { reply = io_->SendData(3, "x", 1, true, 5000); });
  peer_->ReadPacket();
  uint8_t header[kPacketHeaderSize];
  EncodePacketHeader({kPacketData, 3, 1, 10}, header);
  peer_->Write(header);
  peer_->Write(std::vector<uint8_t>{1, 2, 3});
  const auto start = Clock::now();
  caller.join();
  EXPECT_FALSE(reply);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(transport_->Active());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("Stream read error"), std::string::npos) << Errors()[0];
}

// A reply that keeps trickling in extends the waiter's time-out with every chunk. Time is the
// program's clock, moved by the test: six chunks 250 ms apart outlast the 1 s time-out; each
// chunk has reached the reader before the clock moves on, and the waiter has seen the new time
// before the next chunk goes.
TEST_F(MultiIOTest, TricklingReplyExtendsTheDeadline) {
  testing::WatchedClock clock(1000);
  ScopedClockOverride use_clock(clock);
  io_->SetProcessMessages(false);
  StartListener();
  TngPacketPtr reply;
  std::atomic<bool> answered{false};
  std::thread caller([&] {
    reply = io_->SendData(3, "x", 1, true, 1000);
    answered = true;
  });
  // However the test goes on, the caller is joined; one still waiting gives up once the clock
  // has passed its time-out.
  struct EndCaller {
    testing::WatchedClock& clock;
    std::atomic<bool>& answered;
    std::thread& thread;
    void operator()() {
      if (!thread.joinable()) return;
      if (!Eventually([this] { return answered.load(); })) clock.Advance(1'000'000);
      thread.join();
    }
    ~EndCaller() { (*this)(); }
  } end_caller{clock, answered, caller};
  peer_->ReadPacket();
  uint8_t header[kPacketHeaderSize];
  EncodePacketHeader({kPacketData, 3, 1, 6}, header);
  peer_->Write(header);
  for (uint8_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(Eventually([&] { return transport_->BytesReceived() == kPacketHeaderSize + i; }))
        << "chunk " << int{i} << " never reached the reader";
    ASSERT_TRUE(clock.AdvanceAndWaitForALook(250)) << "the waiter gave up";
    peer_->Write(std::vector<uint8_t>{i});
  }
  end_caller();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
}

// The reading thread itself waits by reading.
TEST_F(MultiIOTest, OwnerThreadWaitsByReading) {
  std::thread server([&] {
    TngPacketPtr request = peer_->ReadPacket();
    peer_->WritePacket(kPacketInteger, 2, 77, 1);  // something else first
    peer_->WritePacket(kPacketInteger, request->channel, request->seq, 42);
  });
  TngPacketPtr reply = io_->SendData(7, "x", 1, true, 3000);
  server.join();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->length, 42);
  EXPECT_EQ(DispatchedCount(), 1u);
  // Nothing comes: the owner's wait ends with the time-out.
  const auto start = Clock::now();
  EXPECT_FALSE(io_->SendData(7, "x", 1, true, 300));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290));
}

TEST_F(MultiIOTest, RefusedFilePacketClosesTheConnection) {
  StartListener();
  std::thread caller([&] { io_->SendData(3, "x", 1, true, 5000); });
  peer_->ReadPacket();
  std::vector<uint8_t> body = {0, 'a', 'b'};
  peer_->WritePacket(kPacketFile, 3, 1, 2, body);
  caller.join();
  EXPECT_FALSE(transport_->Active());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "File transfer is disabled on receiving side.");
}

TEST_F(MultiIOTest, FileTransferWhenAllowed) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("logclient_files_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  io_->SetAllowFileTransfer(true);
  io_->SetTempDir(folder.string());
  StartListener();

  // Sending: the name without folders, then the content.
  const std::filesystem::path source = folder / "source.bin";
  std::ofstream(source, std::ios::binary) << "content!";
  io_->SendFile(8, 0, source.string(), true, false, 0);
  uint8_t header[kPacketHeaderSize];
  peer_->ReadExact(header, sizeof(header));
  const auto decoded = DecodePacketHeader(header);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, kPacketFile);
  EXPECT_EQ(decoded->length, 8);
  uint8_t name_length = 0;
  peer_->ReadExact(&name_length, 1);
  std::string name(name_length, '\0');
  peer_->ReadExact(name.data(), name.size());
  EXPECT_EQ(name, "source.bin");
  std::string content(8, '\0');
  peer_->ReadExact(content.data(), content.size());
  EXPECT_EQ(content, "content!");

  // Receiving: a name with folders is stored under its last part inside TempDir; a name that
  // is a link gets a fresh file instead, and the link's target stays as it was.
  const std::filesystem::path outside = folder / "outside.txt";
  std::ofstream(outside) << "keep";
  std::filesystem::create_symlink(outside, folder / "link.txt");
  auto send = [&](const std::string& sent_name, const std::string& data) {
    std::vector<uint8_t> body;
    body.push_back(static_cast<uint8_t>(sent_name.size()));
    body.insert(body.end(), sent_name.begin(), sent_name.end());
    body.insert(body.end(), data.begin(), data.end());
    peer_->WritePacket(kPacketFile, 12, 0, static_cast<int32_t>(data.size()), body);
  };
  send("../../evil.txt", "hello");
  send("link.txt", "world");
  send("", "anonymous");
  ASSERT_TRUE(Eventually([&] { return DispatchedCount() == 3; }));
  std::vector<std::string> stored;
  {
    std::lock_guard lock(mutex_);
    for (const auto& p : dispatched_) stored.push_back(p->file_name);
  }
  EXPECT_EQ(stored[0], (folder / "evil.txt").string());
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read(stored[0]), "hello");
  EXPECT_EQ(std::filesystem::path(stored[1]).parent_path(), folder);
  EXPECT_NE(std::filesystem::path(stored[1]).filename(), "link.txt");
  EXPECT_EQ(read(stored[1]), "world");
  EXPECT_EQ(read(outside.string()), "keep");
  EXPECT_EQ(std::filesystem::path(stored[2]).filename().string().rfind("MIO", 0), 0u);
  EXPECT_EQ(read(stored[2]), "anonymous");
  EXPECT_TRUE(transport_->Active());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pelorin
