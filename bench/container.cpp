// The container against its parts: a 10 MiB database body of record-like text written and read
// through TCryptStream, beside the same work done directly (zlib's compress2/uncompress at the
// same level, then our Rijndael in CBC over the compressed bytes). The *_Ratio benchmarks run
// both in each iteration and report container time / direct time. Target: at most 1.15.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/rijndael.h"
#include "crypto/sha256.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/stream.h"
#include "support/bench_support.h"
#include "support/compress_encrypt.h"

namespace {

using pelorin::TCryptStream;
using pelorin::TSeekOrigin;

// The outer stream stands in for the database file: it holds only encrypted bytes, so it is a
// plain string, as the direct way uses one.
class StringStream final : public pelorin::TStream {
 public:
  // Takes the string by value and moves it in. A caller that passes a named string pays for one
  // copy, one that passes nothing starts with an empty stream, and either way the position starts
  // at 0.
  explicit StringStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}
  size_t Read(void* buffer, size_t count) override {
    // The inner min keeps the unsigned subtraction from wrapping when a seek has gone past the
    // end: with 10 bytes and position 12 it gives 10 - 10 = 0, so nothing is read. A read near the
    // end is cut short and returns the smaller count.
    const size_t n = std::min(count, bytes_.size() - std::min(position_, bytes_.size()));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  size_t Write(const void* buffer, size_t count) override {
    // Grows only when the write passes the end, so writing over earlier bytes keeps the length: 4
    // bytes at position 8 of a 10-byte string make it 12. After a seek past the end, resize fills
    // the gap with zeros.
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    // An origin that is neither the beginning nor the current position counts from the end. Moving
    // past the end does not change the string; only a later write does.
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(position_)
                                                            : static_cast<int64_t>(bytes_.size());
    position_ = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(position_);
  }
  // Moves the bytes out without copying 10 MiB inside the timed section. The stream has given up
  // its content afterwards, so this has to be the last call on it.
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

// A lower bound: the generator tests it before each record, so the body ends with a whole record
// and may be a little longer.
constexpr size_t kBodySize = 10 * 1024 * 1024;
const char* const kPassword = "benchmark password";

// Record-like values: titles, user names, URLs, passwords and notes, as the item layouts write
// them (each value one write of its own).
struct Body {
  // The values lie end to end, and the entries of valueSizes add up to the length of text. The
  // readers and writers rely on that when they step a pointer through it.
  std::string text;
  std::vector<uint32_t> valueSizes;
};

// Built on the first call and shared by both ways. The fixed seed gives the same text in every
// run, so the results of separate runs stay comparable.
const Body& TheBody() {
  static const Body body = [] {
    Body b;
    uint32_t seed = 12345;
    auto next = [&seed] {
      // A linear congruential generator that relies on unsigned wrap-around at 32 bits. The lowest
      // bits of such a generator repeat after short cycles, so the shift drops eight of them and
      // leaves values from 0 to 16777215.
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    static const char* const kWords[] = {"Mail", "Bank",   "Server", "Router", "Shop", "Forum",
                                         "VPN",  "Backup", "Wiki",   "Admin",  "Test", "Office"};
    char value[256];
    int record = 0;
    while (b.text.size() < kBodySize) {
      const char* word = kWords[next() % 12];
      std::snprintf(value, sizeof value, "%s account %d", word, record);
      std::vector<std::string> fields = {
          value,
          "user" + std::to_string(next() % 5000) + "@example.org",
          "https://" + std::string(word) + ".example.com/login?id=" + std::to_string(next()),
      };
      std::string password;
      // Characters 33 to 126, the printable ASCII range without the space. These 14 random
      // characters are the part of a record that compresses worst.
      for (int i = 0; i < 14; ++i) password += static_cast<char>(33 + next() % 94);
      fields.push_back(password);
      fields.push_back("Created for the " + std::string(kWords[next() % 12]) +
                       " team; renew every " + std::to_string(30 + next() % 300) + " days.");
      for (const std::string& f : fields) {
        // The four bytes are zeros whatever the text's length; they only take up the room. They
        // count in the value's size: the title "Mail account 0" has 14 characters and is recorded
        // as 18.
        const std::string framed = std::string(4, '\0') + f;  // length, then the text
        b.text += framed;
        b.valueSizes.push_back(static_cast<uint32_t>(framed.size()));
      }
      ++record;
    }
    return b;
  }();
  return body;
}

std::string WriteContainer() {
  const Body& body = TheBody();
  StringStream out;
  TCryptStream c(out, kPassword, std::string(1, '\x09'), true);
  c.WriteString("Benchmark database", true);
  const char* at = body.text.data();
  // One call per value, so the cost of many small writes through the stream is part of the
  // container's time.
  for (uint32_t size : body.valueSizes) {
    c.WriteData(at, static_cast<int32_t>(size), false);
    at += size;
  }
  // Has to come before Take: whatever the stream still writes here must reach the string before it
  // is moved out.
  c.Finish();
  return out.Take();
}

// Repeats the calls of WriteContainer in the same order with the same sizes. The buffer must
// already have the body's length, because the reads go through a bare pointer and do not resize
// it.
void ReadContainer(const std::string& file, std::string& into) {
  const Body& body = TheBody();
  // Copies the file on each call. ReadDirect makes a copy too, so this cost falls on both sides of
  // the ratio.
  StringStream in(file);
  TCryptStream c(in, kPassword, "", true);
  benchmark::DoNotOptimize(c.ReadString(true));
  char* at = into.data();
  for (uint32_t size : body.valueSizes) {
    c.ReadData(at, static_cast<int32_t>(size), false);
    at += size;
  }
}

// A new cipher object for each call, so no chaining state is carried from one iteration into the
// next.
std::string WriteDirect() {
  pelorin::TDCP_rijndael aes;
  return pelorin::bench::CompressAndEncrypt(TheBody().text, kPassword, aes);
}

void ReadDirect(const std::string& file, std::string& into) {
  // Decryption works in place, and the caller passes the same file in each iteration, so it needs
  // a copy to overwrite.
  std::string clear = file;
  pelorin::TDCP_rijndael aes;
  aes.InitFromString(kPassword, pelorin::TDCP_sha256::StaticClass());
  aes.DecryptCBC(clear.data(), clear.data(), clear.size());
  // Goes in as the room in the destination and comes back as the length unpacked, so the
  // destination must be sized for the whole body beforehand.
  uLongf size = into.size();
  uncompress(reinterpret_cast<Bytef*>(into.data()), &size,
             reinterpret_cast<const Bytef*>(clear.data()), clear.size());
}

// Called first in each benchmark, so that the algorithms are registered before a TCryptStream is
// made and the body is generated outside the timed part.
void SetUp() {
  pelorin::RegisterDefaultCryptAlgorithms();
  TheBody();
}

void BM_ContainerWrite(benchmark::State& state) {
  SetUp();
  for (auto _ : state) benchmark::DoNotOptimize(WriteContainer());
  // Counts the uncompressed body, not the bytes stored, so the rates of the two ways compare even
  // if their outputs differ in size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheBody().text.size()));
}

void BM_DirectWrite(benchmark::State& state) {
  SetUp();
  for (auto _ : state) benchmark::DoNotOptimize(WriteDirect());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheBody().text.size()));
}

void BM_ContainerRead(benchmark::State& state) {
  SetUp();
  const std::string file = WriteContainer();
  std::string into(TheBody().text.size(), '\0');
  for (auto _ : state) ReadContainer(file, into);
  // One comparison after the loop keeps the check out of the timing; it sees what the last
  // iteration left in the buffer.
  if (into != TheBody().text) state.SkipWithError("container read back wrong data");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheBody().text.size()));
}

void BM_DirectRead(benchmark::State& state) {
  SetUp();
  const std::string file = WriteDirect();
  std::string into(TheBody().text.size(), '\0');
  for (auto _ : state) ReadDirect(file, into);
  if (into != TheBody().text) state.SkipWithError("direct read back wrong data");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheBody().text.size()));
}

void BM_WriteRatio(benchmark::State& state) {
  SetUp();
  pelorin::bench::RunRatio(
      state, "container", [] { benchmark::DoNotOptimize(WriteContainer()); },
      [] { benchmark::DoNotOptimize(WriteDirect()); });
}

void BM_ReadRatio(benchmark::State& state) {
  SetUp();
  const std::string containerFile = WriteContainer();
  const std::string directFile = WriteDirect();
  // A buffer for each way: with a shared one, correct output from one could hide a failure of the
  // other.
  std::string a(TheBody().text.size(), '\0');
  std::string b(TheBody().text.size(), '\0');
  pelorin::bench::RunRatio(
      state, "container", [&] { ReadContainer(containerFile, a); },
      [&] { ReadDirect(directFile, b); });
  if (a != TheBody().text || b != TheBody().text) state.SkipWithError("wrong data read back");
}

BENCHMARK(BM_ContainerWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRatio)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ReadRatio)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
