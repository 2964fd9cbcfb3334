// Large containers with a plain section, whose encrypted part is inflated and deflated on worker
// threads: they read exactly like containers handled on one thread, and every failure of the
// decompressor, however late in the part and wherever the reader stops, is still a wrong
// password reported once, with one delay, on the reader's thread.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crypto/rijndael.h"
#include "database/streams/cipher_buffer_stream.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/container_helpers.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

using testing::Bytes;
using testing::Load;
using testing::Text;
using testing::U32;
using testing::Value;

const std::string kPassword = "correct horse";

class CryptStreamWorkersTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCryptAlgorithm(TDCP_rijndael::StaticClass()); }

  // Reads `shape` and checks the rest of the part; the outcome is the values read or the error.
  std::string Read(const std::string& file, const std::vector<Value>& shape,
                   const std::string& password, bool workers, std::vector<std::string>* got) {
    TStdMemoryStream in;
    Load(in, file);
    TCryptStream c(in, password, "", true);
    c.SetUseWorkers(workers);
    // Streamed: a part that inflates whole never reaches the worker.
    c.SetWholeInflateLimit(0);
    c.SetFailureState(&lastFailure_, &delay_);
    try {
      for (const Value& v : shape) {
        std::string value(v.bytes.size(), '\x7F');
        c.ReadData(value.data(), static_cast<int32_t>(value.size()), v.plain);
        if (got != nullptr) got->push_back(value);
      }
      c.CheckEncryptedPart();
    } catch (const Exception& e) {
      return e.what();
    }
    return "ok";
  }

  ManualClock clock_{100000};
  ScopedClockOverride useClock_{clock_};
  uint32_t lastFailure_ = 0;
  uint32_t delay_ = 0;
};

// Many small values and a few large ones, plain ones in between; well above the read-ahead
// threshold and many write-behind buffers long.
std::vector<Value> LargeShape() {
  std::vector<Value> shape = {{"name", true}};
  for (uint32_t i = 0; i < 6000; ++i) {
    shape.push_back({Text(i % 300, i), false});
    if (i % 1000 == 0) shape.push_back({"plain " + std::to_string(i), true});
  }
  shape.push_back({Text(1500000, 99), false});
  shape.push_back({"last plain", true});
  shape.push_back({"x", false});
  return shape;
}

std::string Write(const std::vector<Value>& shape, bool workers) {
  TStdMemoryStream out;
  TCryptStream c(out, kPassword, testing::kRijndael, true);
  c.SetUseWorkers(workers);
  for (const Value& v : shape) {
    c.WriteData(v.bytes.data(), static_cast<int32_t>(v.bytes.size()), v.plain);
  }
  c.Finish();
  return Bytes(out);
}

TEST_F(CryptStreamWorkersTest, LargeContainersReadTheSameWithAndWithoutWorkers) {
  const std::vector<Value> shape = LargeShape();
  int64_t encrypted = 0;
  for (const Value& v : shape) encrypted += v.plain ? 0 : static_cast<int64_t>(v.bytes.size());
  ASSERT_GT(encrypted, 2 * TCryptStream::kReadAheadThreshold);
  for (const bool writeWorkers : {true, false}) {
    const std::string file = Write(shape, writeWorkers);
    for (const bool readWorkers : {true, false}) {
      SCOPED_TRACE(std::string("written ") + (writeWorkers ? "with" : "without") +
                   " workers, read " + (readWorkers ? "with" : "without"));
      std::vector<std::string> got;
      EXPECT_EQ(Read(file, shape, kPassword, readWorkers, &got), "ok");
      ASSERT_EQ(got.size(), shape.size());
      size_t wrong = 0;
      for (size_t i = 0; i < shape.size(); ++i) wrong += got[i] != shape[i].bytes ? 1 : 0;
      EXPECT_EQ(wrong, 0u);

      // One byte more than was written is a read error, not a wrong password.
      std::vector<Value> longer = shape;
      longer.push_back({"y", false});
      EXPECT_EQ(Read(file, longer, kPassword, readWorkers, nullptr), EReadError::kMessage);
    }
  }
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
}

// Whatever runs on a worker, the progress receiver is only ever called on the caller's thread.
TEST_F(CryptStreamWorkersTest, ProgressIsReportedOnTheCallersThreadOnly) {
  const std::vector<Value> shape = LargeShape();
  int64_t encrypted = 0;
  for (const Value& v : shape) encrypted += v.plain ? 0 : static_cast<int64_t>(v.bytes.size());
  const std::thread::id caller = std::this_thread::get_id();
  for (const int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE("progress mode " + std::to_string(mode));
    int64_t reported = 0;
    size_t elsewhere = 0;
    auto receiver = [&](int32_t count) {
      reported += count;
      if (std::this_thread::get_id() != caller) ++elsewhere;
    };
    const bool writing = mode == 1 || mode == 3;
    TStdMemoryStream file;
    {
      TCryptStream c(file, kPassword, testing::kRijndael, true);
      if (writing) c.SetOnProgress(receiver, mode);
      for (const Value& v : shape) {
        c.WriteData(v.bytes.data(), static_cast<int32_t>(v.bytes.size()), v.plain);
      }
      c.Finish();
    }
    file.SetPosition(0);
    TCryptStream c(file, kPassword, "", true);
    c.SetWholeInflateLimit(0);
    if (!writing) c.SetOnProgress(receiver, mode);
    for (const Value& v : shape) {
      std::string value(v.bytes.size(), '\0');
      c.ReadData(value.data(), static_cast<int32_t>(value.size()), v.plain);
      ASSERT_TRUE(value == v.bytes);
    }
    c.CheckEncryptedPart();
    EXPECT_EQ(elsewhere, 0u);
    if (mode < 2) {
      EXPECT_EQ(reported, encrypted);
    } else {
      EXPECT_GT(reported, encrypted / 2);  // the zlib layer's steps, up to its last buffer
    }
  }
}

TEST_F(CryptStreamWorkersTest, WrongPasswordShowsAtTheFirstReadWithOneDelay) {
  const std::vector<Value> shape = LargeShape();
  const std::string file = Write(shape, true);
  const std::vector<Value> firstOnly = {shape.front()};
  for (int i = 0; i < 20; ++i) {
    clock_.Advance(10000);  // each failure on its own: one delay of one second
    const uint64_t slept = clock_.SleptMilliseconds();
    EXPECT_EQ(Read(file, firstOnly, "wrong " + std::to_string(i), true, nullptr),
              kPasswordIncorrect);
    EXPECT_EQ(clock_.SleptMilliseconds() - slept, 1000u) << "attempt " << i;
  }
}

// A large hand-built container without cipher stages, so that the given zlib bytes reach the
// decompressor as they are: the plain section, the count, the first block (at most 65536
// bytes, length-prefixed and scrambled) and the rest as it is.
std::string LargeRaw(const std::string& compressed, uint32_t count) {
  const std::string plain = "plain";
  uLongf plainZSize = compressBound(plain.size());
  std::string plainZ(plainZSize, '\0');
  compress(reinterpret_cast<Bytef*>(plainZ.data()), &plainZSize,
           reinterpret_cast<const Bytef*>(plain.data()), plain.size());
  plainZ.resize(plainZSize);
  std::string first = compressed.substr(0, TCipherBufferStream::kBlockSize);
  TCipherBufferStream::Scramble(reinterpret_cast<uint8_t*>(first.data()), first.size());
  return std::string(1, '\0') + U32(static_cast<uint32_t>(plain.size())) + plainZ + U32(count) +
         U32(static_cast<uint32_t>(first.size()) ^ TCipherBufferStream::kLengthMask) + first +
         compressed.substr(first.size());
}

// zlib's rejection of the data is a wrong password, with its delay; a part that runs out or
// ends before its count is damage, without one. Either, wherever the reader stops.
TEST_F(CryptStreamWorkersTest, LateFaultsEndAlikeWhereverReadingStops) {
  const std::string body = Text(3 << 20, 7);
  uLongf size = compressBound(body.size());
  std::string good(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(good.data()), &size,
                      reinterpret_cast<const Bytef*>(body.data()), body.size(), 6),
            Z_OK);
  good.resize(size);
  const auto count = static_cast<uint32_t>(body.size());

  std::string badCheck = good;
  badCheck.back() ^= 1;
  std::string garbage = good;
  for (size_t i = 0; i < 64; ++i) garbage[good.size() * 3 / 4 + i] = static_cast<char>(i * 77);
  struct Fault {
    const char* name;
    std::string compressed;
    uint32_t count;
    const char* message;
    uint64_t delay;
  } faults[] = {
      {"bad check value", badCheck, count, kPasswordIncorrect, 1000},
      {"garbage three quarters in", garbage, count, kPasswordIncorrect, 1000},
      {"input runs out", good.substr(0, good.size() * 3 / 4), count, EReadError::kMessage, 0},
      {"ends before its count", good, count + 1000, EReadError::kMessage, 0},
  };
  // Where the reader stops before it checks the rest: nothing of the encrypted part read, the
  // first bytes, everything.
  const size_t stops[] = {0, 10000, count};
  ASSERT_EQ(Read(LargeRaw(good, count), {{"plain", true}, {body, false}}, "any", true, nullptr),
            "ok");
  for (const Fault& f : faults) {
    for (const size_t stop : stops) {
      for (const bool workers : {true, false}) {
        SCOPED_TRACE(std::string(f.name) + ", reading " + std::to_string(stop) +
                     (workers ? " with workers" : " without"));
        std::vector<Value> shape = {{"plain", true}};
        for (size_t at = 0; at < stop; at += 65536) {
          shape.push_back({std::string(std::min<size_t>(65536, stop - at), 'x'), false});
        }
        clock_.Advance(10000);
        const uint64_t slept = clock_.SleptMilliseconds();
        EXPECT_EQ(Read(LargeRaw(f.compressed, f.count), shape, "any", workers, nullptr), f.message);
        EXPECT_EQ(clock_.SleptMilliseconds() - slept, f.delay);
      }
    }
  }
}

TEST_F(CryptStreamWorkersTest, ContainersGivenUpHalfWayStopTheirWorkers) {
  const std::vector<Value> shape = LargeShape();
  const std::string file = Write(shape, true);
  for (const size_t values : {size_t{0}, size_t{1}, size_t{2}, size_t{3000}}) {
    const std::vector<Value> part(shape.begin(), shape.begin() + static_cast<ptrdiff_t>(values));
    std::vector<std::string> got;
    TStdMemoryStream in;
    Load(in, file);
    {
      TCryptStream c(in, kPassword, "", true);
      c.SetWholeInflateLimit(0);
      for (const Value& v : part) {
        std::string value(v.bytes.size(), '\0');
        c.ReadData(value.data(), static_cast<int32_t>(value.size()), v.plain);
        got.push_back(value);
      }
    }  // destroyed with most of the part unread
    for (size_t i = 0; i < part.size(); ++i) EXPECT_EQ(got[i], part[i].bytes);
  }
  // A written container abandoned without Finish writes nothing more than its start.
  TStdMemoryStream out;
  {
    TCryptStream c(out, kPassword, testing::kRijndael, true);
    for (const Value& v : shape) {
      c.WriteData(v.bytes.data(), static_cast<int32_t>(v.bytes.size()), v.plain);
    }
  }
  EXPECT_EQ(out.Size(), 2);  // the count of cipher ids and the one id
}

}  // namespace
}  // namespace pelorin
