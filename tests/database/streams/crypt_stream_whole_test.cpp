// The encrypted part of a container with a plain section is decrypted and inflated whole up to
// a limit of its stated count, and streamed beyond the limit or wherever reading it whole fails:
// every way reads the same values, and every damage ends in the same error with the same delay
// wherever the reader stops.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/rijndael.h"
#include "database/streams/cipher_buffer_stream.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/progress.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/container_helpers.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

using testing::Load;
using testing::Text;
using testing::U32;
using testing::Value;
using testing::WriteContainer;

const std::string kPassword = "correct horse";

// How the encrypted part is read: whole (up to the limit), streamed on a worker, streamed at
// once on the reader's thread.
enum class Way { kWhole, kAhead, kAtOnce };
const Way kWays[] = {Way::kWhole, Way::kAhead, Way::kAtOnce};
const char* NameOf(Way way) {
  return way == Way::kWhole ? "whole" : way == Way::kAhead ? "read ahead" : "at once";
}

// What a read ends in: "ok" or the error's text, the delay it waited, the values it got, and
// whether the encrypted part lay in memory once reading had started.
struct Outcome {
  std::string result;
  uint64_t slept = 0;
  std::vector<std::string> values;
  bool inMemory = false;
};

std::string Zlib(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), data.size(), 6),
            Z_OK);
  out.resize(size);
  return out;
}

class CryptStreamWholeTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCryptAlgorithm(TDCP_rijndael::StaticClass()); }

  // Reads the values of `shape` (their sizes and flags) and then checks the rest of the part.
  Outcome Read(const std::string& file, const std::vector<Value>& shape,
               const std::string& password, Way way, int64_t limit = TCryptStream::kMaxWholeInflate,
               bool workers = true) {
    TStdMemoryStream in;
    Load(in, file);
    TCryptStream c(in, password, "", true);
    // Reading whole, `workers` tells where a part that does not inflate whole is streamed.
    c.SetUseWorkers(way == Way::kWhole ? workers : way == Way::kAhead);
    c.SetWholeInflateLimit(way == Way::kWhole ? limit : 0);
    c.SetFailureState(&lastFailure_, &delay_);
    clock_.Advance(10000);  // each read on its own: a wrong password waits one second
    const uint64_t before = clock_.SleptMilliseconds();
    Outcome o;
    try {
      for (const Value& v : shape) {
        std::string value(v.bytes.size(), '\x7F');
        c.ReadData(value.data(), static_cast<int32_t>(value.size()), v.plain);
        if (o.values.empty()) o.inMemory = !c.DirectBytes(false).empty();
        o.values.push_back(value);
      }
      c.CheckEncryptedPart();
      o.result = "ok";
    } catch (const Exception& e) {
      o.result = e.what();
    }
    o.slept = clock_.SleptMilliseconds() - before;
    return o;
  }

  ManualClock clock_{100000};
  ScopedClockOverride useClock_{clock_};
  uint32_t lastFailure_ = 0;
  uint32_t delay_ = 0;
};

std::vector<Value> ShapeOf(size_t encrypted) {
  return {{"name", true},
          {Text(encrypted - 100, 1), false},
          {"between", true},
          {Text(100, 2), false},
          {"end", true}};
}

TEST_F(CryptStreamWholeTest, PartsAroundTheLimitReadTheSameEveryWay) {
  // Above the read-ahead threshold, so that a part just over the limit goes to the worker.
  constexpr int64_t kLimit = 2 * TCryptStream::kReadAheadThreshold;
  for (const int64_t size : {kLimit - 1, kLimit, kLimit + 1}) {
    const std::vector<Value> shape = ShapeOf(static_cast<size_t>(size));
    const std::string file = WriteContainer(shape);
    for (const Way way : kWays) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + NameOf(way));
      const Outcome o = Read(file, shape, kPassword, way, kLimit);
      EXPECT_EQ(o.result, "ok");
      ASSERT_EQ(o.values.size(), shape.size());
      for (size_t i = 0; i < shape.size(); ++i) EXPECT_TRUE(o.values[i] == shape[i].bytes) << i;
      const bool whole = way == Way::kWhole && size <= kLimit;
      EXPECT_EQ(o.inMemory, whole || way == Way::kAtOnce);
    }
  }
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
}

// Damage of every kind, in a real container and in hand-built ones (no cipher stage, so that
// the zlib bytes reach the reader as they are): whole, the part ends as streaming ends it.
TEST_F(CryptStreamWholeTest, DamageEndsAlikeEveryWayWhereverReadingStops) {
  const std::vector<Value> shape = ShapeOf(size_t{3} << 19);  // 1.5 MiB, read ahead when streamed
  const std::string real = WriteContainer(shape);
  std::string secret;
  for (const Value& v : shape) secret += v.plain ? "" : v.bytes;
  const std::string good = Zlib(secret);
  const auto count = static_cast<uint32_t>(secret.size());
  const std::string plain = "name";
  // Without a cipher stage the block buffer still frames the part: a first block of at most
  // 65536 bytes (length-prefixed and scrambled), then the rest as it is.
  const auto raw = [&](const std::string& compressed, uint32_t stated) {
    std::string first = compressed.substr(0, TCipherBufferStream::kBlockSize);
    TCipherBufferStream::Scramble(reinterpret_cast<uint8_t*>(first.data()), first.size());
    return std::string(1, '\0') + U32(static_cast<uint32_t>(plain.size())) + Zlib(plain) +
           U32(stated) +
           U32(static_cast<uint32_t>(first.size()) ^ TCipherBufferStream::kLengthMask) + first +
           compressed.substr(std::min(compressed.size(), TCipherBufferStream::kBlockSize));
  };
  std::string badCheck = good;
  badCheck.back() ^= 1;
  std::string garbage = good;
  for (size_t i = 0; i < 64; ++i) garbage[good.size() / 2 + i] = static_cast<char>(i * 77);

  struct Case {
    const char* what;
    std::string file;
    std::string password;
  } cases[] = {
      {"real, intact", real, kPassword},
      {"real, wrong password", real, "wrong"},
      {"real, cut inside the last cipher block", real.substr(0, real.size() - 7), kPassword},
      {"real, cut by a block", real.substr(0, real.size() - 16), kPassword},
      {"real, cut in half", real.substr(0, real.size() / 2), kPassword},
      {"real, followed by other bytes", real + Text(200000, 3), kPassword},
      {"raw, intact", raw(good, count), "any"},
      {"raw, count one too high", raw(good, count + 1), "any"},
      {"raw, count one too low", raw(good, count - 1), "any"},
      {"raw, count beyond any input", raw(good, 0x7FFFFFFF), "any"},
      {"raw, bad check value", raw(badCheck, count), "any"},
      {"raw, garbage half-way", raw(garbage, count), "any"},
      {"raw, one byte short", raw(good.substr(0, good.size() - 1), count), "any"},
  };
  // Where the reader stops before it checks the rest: after the first plain value, after all.
  const std::vector<Value> stops[] = {{shape.front()}, shape};
  // A part that does not inflate whole is streamed as it would have been without the whole
  // way: on the worker where workers may be used, else at once.
  for (const Case& c : cases) {
    for (const std::vector<Value>& stop : stops) {
      for (const bool workers : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(stop.size()) + " values, " +
                     (workers ? "with workers" : "without"));
        const Outcome streamed =
            Read(c.file, stop, c.password, workers ? Way::kAhead : Way::kAtOnce);
        const Outcome o =
            Read(c.file, stop, c.password, Way::kWhole, TCryptStream::kMaxWholeInflate, workers);
        EXPECT_EQ(o.result, streamed.result);
        EXPECT_EQ(o.slept, streamed.slept);
        ASSERT_EQ(o.values.size(), streamed.values.size());
        for (size_t i = 0; i < o.values.size(); ++i) {
          EXPECT_TRUE(o.values[i] == streamed.values[i]) << i;
        }
      }
    }
  }
  // The outcomes themselves, as streaming always had them.
  EXPECT_EQ(Read(real, shape, kPassword, Way::kWhole).result, "ok");
  EXPECT_EQ(Read(real, shape, "wrong", Way::kWhole).result, kPasswordIncorrect);
  EXPECT_EQ(Read(raw(good, count + 1), shape, "any", Way::kWhole).result, EReadError::kMessage);
  EXPECT_EQ(Read(raw(badCheck, count), shape, "any", Way::kWhole).result, kPasswordIncorrect);
}

// A read that the caller's own stream ends (a progress callback whose user pressed Cancel, a
// device that fails) ends every way with the caller's error, once: the whole way does not take
// it for damage and read the part again.
TEST_F(CryptStreamWholeTest, AnErrorOfTheCallersStreamEndsTheReadEveryWay) {
  const std::vector<Value> shape = ShapeOf(size_t{3} << 19);
  const std::string file = WriteContainer(shape);
  for (const Way way : kWays) {
    for (const size_t stopAt : {size_t{1} << 16, file.size() / 2, file.size() - 1}) {
      SCOPED_TRACE(std::string(NameOf(way)) + ", stopped after " + std::to_string(stopAt));
      TStdMemoryStream in;
      Load(in, file);
      size_t read = 0;
      int stops = 0;
      TProgressStream counted(in, [&](int32_t count) {
        read += static_cast<size_t>(count);
        if (read >= stopAt && stops == 0) {
          ++stops;
          throw Exception("Stopped by the caller");
        }
      });
      std::string result = "ok";
      try {
        TCryptStream c(counted, kPassword, "", true);
        c.SetUseWorkers(way == Way::kAhead);
        c.SetWholeInflateLimit(way == Way::kWhole ? TCryptStream::kMaxWholeInflate : 0);
        for (const Value& v : shape) {
          std::string value(v.bytes.size(), '\0');
          c.ReadData(value.data(), static_cast<int32_t>(value.size()), v.plain);
        }
        c.CheckEncryptedPart();
      } catch (const Exception& e) {
        result = e.what();
      }
      EXPECT_EQ(result, "Stopped by the caller");
      EXPECT_EQ(stops, 1);
    }
  }
}

}  // namespace
}  // namespace pelorin
