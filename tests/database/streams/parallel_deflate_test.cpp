// Deflating in chunks on several threads: whatever the chunks, the result is one zlib stream
// that inflates to the data (check value included) and compresses about as well as a single
// deflate.
#include "database/streams/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "database/streams/std_memory_stream.h"

namespace pelorin {
namespace {

// Builds repeatable, compressible text: the same size and seed give the same bytes, so a failing
// case can be run again. Words and numbers come from bits 8 and up of the generator's state, since
// its lowest bits repeat after a few steps. The final resize may cut the last word short.
std::string Words(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"account ", "user ",   "https://", "example.org ",
                                       "note ",    "secret ", "folder ",  "login "};
  std::string s;
  while (s.size() < size) {
    seed = seed * 1103515245u + 12345u;
    s += kWords[(seed >> 16) % 8];
    s += std::to_string((seed >> 8) % 1000);
  }
  s.resize(size);
  return s;
}

// Returns the inflated data, or the zlib error as text, so that callers can compare either outcome
// as a string. The spare byte gives an empty stream a buffer and lets one byte too many show as a
// longer result instead of being cut off at the expected length.
std::string Inflate(const std::string& z, size_t expected) {
  std::string out(expected + 1, '\0');
  uLongf size = out.size();
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(z.data()), z.size());
  if (rc != Z_OK) return "zlib error " + std::to_string(rc);
  out.resize(size);
  return out;
}

TEST(ParallelDeflate, AnyChunksMakeOneStreamThatInflatesToTheData) {
  const std::string data = Words(3 << 20, 5);
  struct Case {
    size_t total;
    std::vector<size_t> chunks;  // repeated until the total is written
    unsigned threads;
  } cases[] = {
      {0, {1}, 2},
      {1, {1}, 1},
      {100000, {1, 2, 3, 32767, 32768, 32769}, 3},
      {1 << 20, {262144}, 4},
      {3 << 20, {3 << 20}, 4},  // one write longer than a chunk: split
      {(1 << 20) + 7, {100, 300000}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("total " + std::to_string(c.total) + ", threads " + std::to_string(c.threads));
    TStdMemoryStream out;
    {
      TParallelDeflate deflater(out, -1, c.threads);
      size_t at = 0;
      // Cycles through the chunk sizes and clips the last: 100000 bytes take one round of 98310,
      // then 1, 2, 3 and 1684 of the next 32767. A total of 0 never enters the loop, so Finish
      // alone must produce a valid empty stream.
      for (size_t i = 0; at < c.total; ++i) {
        const size_t n = std::min(c.chunks[i % c.chunks.size()], c.total - at);
        deflater.Write(reinterpret_cast<const uint8_t*>(data.data()) + at, n);
        at += n;
      }
      deflater.Finish();
      EXPECT_EQ(deflater.TotalIn(), c.total);
    }
    const std::string z(reinterpret_cast<const char*>(out.Memory()),
                        static_cast<size_t>(out.Size()));
    EXPECT_TRUE(Inflate(z, c.total) == data.substr(0, c.total));

    // About as small as one deflate of the same data.
    uLongf single = compressBound(c.total);
    // `single` is the buffer's capacity going in and the compressed length coming out, which the
    // bound below relies on.
    std::string one(single, '\0');
    compress2(reinterpret_cast<Bytef*>(one.data()), &single,
              reinterpret_cast<const Bytef*>(data.data()), c.total, Z_DEFAULT_COMPRESSION);
    // Allows 2% plus 64 bytes; the fixed part carries the tiny cases, where a fiftieth rounds down
    // to 0.
    EXPECT_LE(z.size(), single + single / 50 + 64);
  }
}

// Data that do not compress make each chunk's output larger than its first buffer.
TEST(ParallelDeflate, IncompressibleDataComeThroughWhole) {
  std::string noise(700000, '\0');
  uint32_t seed = 1;
  for (char& c : noise) {
    seed = seed * 1103515245u + 12345u;
    // The shift leaves nine bits and the cast keeps the lower eight, so bytes take values over the
    // whole range.
    c = static_cast<char>(seed >> 23);
  }
  TStdMemoryStream out;
  TParallelDeflate deflater(out, -1, 2);
  deflater.Write(reinterpret_cast<const uint8_t*>(noise.data()), 300000);
  deflater.Write(reinterpret_cast<const uint8_t*>(noise.data()) + 300000, noise.size() - 300000);
  deflater.Finish();
  const std::string z(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  // Guards the premise: if the noise compressed well, this test would no longer exercise large
  // outputs.
  EXPECT_GT(z.size(), noise.size() / 2);
  EXPECT_TRUE(Inflate(z, noise.size()) == noise);
}

TEST(ParallelDeflate, AStreamWithAFlippedCheckValueOrCutShortDoesNotInflate) {
  const std::string data = Words(600000, 9);
  TStdMemoryStream out;
  TParallelDeflate deflater(out, -1, 3);
  deflater.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  deflater.Finish();
  EXPECT_THROW(deflater.Write(reinterpret_cast<const uint8_t*>("x"), 1), EStreamError);
  std::string z(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  ASSERT_TRUE(Inflate(z, data.size()) == data);
  std::string flipped = z;
  // The stream ends with the Adler-32 of the data, so this spoils only the check value, not the
  // deflated bytes.
  flipped.back() ^= 1;
  EXPECT_EQ(Inflate(flipped, data.size()), "zlib error " + std::to_string(Z_DATA_ERROR));
  // Seven bytes take away the four-byte check value and the last three bytes of deflated data.
  EXPECT_NE(Inflate(z.substr(0, z.size() - 7), data.size()), data);
}

TEST(ParallelDeflate, AbandonedHalfWayStopsItsThreads) {
  const std::string data = Words(2 << 20, 3);
  TStdMemoryStream out;
  {
    TParallelDeflate deflater(out, -1, 4);
    for (size_t at = 0; at < data.size(); at += 65536) {
      deflater.Write(reinterpret_cast<const uint8_t*>(data.data()) + at, 65536);
    }
  }  // no Finish: the pool stops, what was not written is dropped
  EXPECT_LT(out.Size(), static_cast<int64_t>(data.size()));
}

}  // namespace
}  // namespace pelorin
