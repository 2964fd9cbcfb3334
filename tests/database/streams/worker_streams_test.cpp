// The read-ahead and write-behind streams: bytes pass in order across many small buffers, a
// worker's error reaches the caller's thread at the right point, and streams given up half-way
// stop their worker without hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/streams/read_ahead_stream.h"
#include "database/streams/stream.h"
#include "database/streams/write_behind_stream.h"

namespace pelorin {
namespace {

// Neighbouring buffers of 1000 bytes start differently, with 0 at byte 0 and 27 at byte 1000, so a
// lost or swapped buffer is noticed.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 31 + i / 251);
  return s;
}

// A producer over `data` that hands out at most `chunk` bytes a call and fails with "boom" once
// `failAt` bytes are out (never when failAt is npos).
TReadAheadStream::TFill Producer(const std::string& data, size_t chunk, size_t failAt,
                                 std::atomic<size_t>& at) {
  // The data and the counter are captured by reference and used on the stream's worker, so both
  // must be declared before the stream and outlive it. The counter is atomic because the test's
  // thread reads it as well.
  return [&data, chunk, failAt, &at](uint8_t* buffer, size_t capacity) -> size_t {
    if (at == failAt) throw std::runtime_error("boom");
    size_t n = std::min({chunk, capacity, data.size() - at});
    // Cut so that the counter lands exactly on failAt, which the equality test above depends on.
    // With failAt 9999 and chunks of 1000 the tenth call gives 999 bytes and the eleventh throws.
    if (failAt != std::string::npos) n = std::min(n, failAt - at);
    std::copy_n(data.data() + at, n, buffer);
    at += n;
    // Once the data is used up this returns 0, which tells the stream that the end is reached.
    return n;
  };
}

TEST(ReadAheadStream, DeliversEverythingInOrderWhateverTheReadSizes) {
  const std::string data = Pattern(30000);
  // Buffers of 1000 bytes, 3 of them: the producer runs far ahead only that much.
  for (const size_t step : {size_t{1}, size_t{700}, size_t{1000}}) {
    for (const size_t readSize : {size_t{1}, size_t{999}, size_t{4096}, size_t{200000}}) {
      std::atomic<size_t> at{0};
      TReadAheadStream s(Producer(data, step, std::string::npos, at), 1000, 3);
      std::string got;
      std::string chunk(readSize, '\0');
      for (;;) {
        const size_t n =
            (readSize == 1 && s.TryReadFast(chunk.data(), 1)) ? 1 : s.Read(chunk.data(), readSize);
        got.append(chunk, 0, n);
        // Works as the end test because Read fills the whole request unless the data runs out,
        // even when it spans several buffers: 30000 bytes by 4096 are seven full reads and one of
        // 1328.
        if (n < readSize) break;
      }
      EXPECT_TRUE(got == data) << "step " << step << " read " << readSize;
      EXPECT_EQ(s.Position(), static_cast<int64_t>(data.size()));
      EXPECT_EQ(s.Read(chunk.data(), 1), 0u) << "the end stays the end";
    }
  }
}

TEST(ReadAheadStream, ProducerErrorComesAfterTheBytesBeforeItAndStays) {
  const std::string data = Pattern(50000);
  // The points cover an error before any data, both sides of a buffer boundary, and one byte
  // before the end.
  for (const size_t failAt : {size_t{0}, size_t{1}, size_t{9999}, size_t{10000}, size_t{49999}}) {
    SCOPED_TRACE("fail at " + std::to_string(failAt));
    std::atomic<size_t> at{0};
    TReadAheadStream s(Producer(data, 1000, failAt, at), 1000, 4);
    std::string got(failAt, '\0');
    // The bytes ahead of the error must arrive without it, even if the worker has already failed.
    // For failAt 0 this is a read of nothing, which must not throw either.
    EXPECT_EQ(s.Read(got.data(), failAt), failAt);
    EXPECT_TRUE(got == data.substr(0, failAt));
    char c;
    EXPECT_THROW(s.Read(&c, 1), std::runtime_error);
    EXPECT_THROW(s.Read(&c, 1), std::runtime_error);
    EXPECT_THROW(s.DrainToEnd(), std::runtime_error);
  }
  // DrainToEnd finds an error that no read reached, and WaitForData one at the very start.
  std::atomic<size_t> at{0};
  TReadAheadStream late(Producer(data, 1000, 30000, at), 1000, 4);
  char c;
  EXPECT_EQ(late.Read(&c, 1), 1u);
  // One byte was read and four buffers of 1000 cannot reach 30000, so draining has to keep the
  // worker going until it meets the error.
  EXPECT_THROW(late.DrainToEnd(), std::runtime_error);
  std::atomic<size_t> at0{0};
  TReadAheadStream early(Producer(data, 1000, 0, at0), 1000, 4);
  EXPECT_THROW(early.WaitForData(), std::runtime_error);
}

TEST(ReadAheadStream, GivingUpHalfWayStopsTheWorker) {
  const std::string data = Pattern(1 << 20);
  for (const size_t readFirst : {size_t{0}, size_t{1}, size_t{5000}}) {
    // Declared outside the inner scope so that it can be read after the destructor has joined the
    // worker.
    std::atomic<size_t> at{0};
    {
      TReadAheadStream s(Producer(data, 1000, std::string::npos, at), 1000, 2);
      std::string got(readFirst, '\0');
      EXPECT_EQ(s.Read(got.data(), readFirst), readFirst);
    }  // the worker waits on a full pipe here: the destructor must wake and join it
    EXPECT_LT(at.load(), data.size()) << "stopped long before the end";
  }
}

// Nothing here is locked, so read the fields once the worker is through with the sink. The
// function from Fn keeps a pointer to this object, which must stay in place and outlive the
// stream.
struct Sink {
  std::string taken;
  std::vector<std::thread::id> threads;
  size_t failAfterCalls = SIZE_MAX;
  TWriteBehindStream::TSink Fn() {
    return [this](const uint8_t* data, size_t size) {
      // The calls that succeeded are counted by the thread ids. Throwing before anything is
      // recorded keeps the failing buffer out of taken.
      if (threads.size() == failAfterCalls) throw std::runtime_error("disk on fire");
      threads.push_back(std::this_thread::get_id());
      taken.append(reinterpret_cast<const char*>(data), size);
    };
  }
};

TEST(WriteBehindStream, SinkGetsEverythingInOrderOnAWorkerOnlyWhenLarge) {
  const std::string data = Pattern(100000);
  struct Case {
    size_t total;
    size_t writeSize;
    // The worker starts when the data exceeds one buffer: 1000 bytes still go out on the caller's
    // thread, 1001 do not.
    bool threaded;
  } cases[] = {{0, 1, false},     {999, 7, false},     {1000, 1000, false},   {1001, 1, true},
               {100000, 1, true}, {100000, 333, true}, {100000, 100000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("total " + std::to_string(c.total) + " by " + std::to_string(c.writeSize));
    Sink sink;
    TWriteBehindStream s(sink.Fn(), 1000, 3);
    for (size_t at = 0; at < c.total; at += c.writeSize) {
      const size_t n = std::min(c.writeSize, c.total - at);
      // The same bytes are offered again after a refusal, so a refused fast write must have taken
      // none of them.
      if (!s.TryWriteFast(data.data() + at, n)) s.WriteBuffer(data.data() + at, n);
    }
    EXPECT_EQ(s.Position(), static_cast<int64_t>(c.total));
    // Must come before the sink is looked at: it passes on the last, partly filled buffer and
    // waits for the worker.
    s.Finish();
    EXPECT_EQ(s.Threaded(), c.threaded);
    EXPECT_TRUE(sink.taken == data.substr(0, c.total));
    for (const std::thread::id id : sink.threads) {
      EXPECT_EQ(id == std::this_thread::get_id(), !c.threaded);
    }
    EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError) << "nothing after Finish";
  }
}

TEST(WriteBehindStream, SinkErrorIsRaisedOnTheWritersThread) {
  const std::string data = Pattern(20000);
  // The data fills 20 buffers, so 19 makes the very last one fail.
  for (const size_t failAfter : {size_t{0}, size_t{1}, size_t{19}}) {
    SCOPED_TRACE("fails after " + std::to_string(failAfter) + " buffers");
    Sink sink;
    sink.failAfterCalls = failAfter;
    TWriteBehindStream s(sink.Fn(), 1000, 2);
    bool raised = false;
    // Timing decides whether the writer meets the error during the write or in Finish, so both
    // calls are inside the try.
    try {
      s.WriteBuffer(data.data(), data.size());
      s.Finish();
    } catch (const std::runtime_error& e) {
      raised = true;
      EXPECT_STREQ(e.what(), "disk on fire");
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(sink.taken, data.substr(0, failAfter * 1000));
  }
}

TEST(WriteBehindStream, AbandonedStreamStopsItsWorkerAndDropsTheRest) {
  const std::string data = Pattern(50000);
  Sink sink;
  {
    TWriteBehindStream s(sink.Fn(), 1000, 3);
    s.WriteBuffer(data.data(), data.size());
  }
  // How much arrives before the destructor stops the worker varies from run to run. The test
  // therefore asks for less than the whole, and for a correct beginning of it.
  EXPECT_LT(sink.taken.size(), data.size());
  EXPECT_TRUE(sink.taken == data.substr(0, sink.taken.size()));
}

}  // namespace
}  // namespace pelorin
