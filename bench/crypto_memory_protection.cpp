// Throughput of the in-memory protection of record values: 1,000,000 values of realistic
// lengths (4, 8, 12, 30 and 120 bytes, mixed), each protected on its own from the IV.
//   old:    Blowfish in 8-bit CFB through the framework, Reset and a call per value, a
//           virtual block operation per byte (the former protector);
//   single: Cfb8Lanes (AES-128 8-bit CFB), a call per value;
//   batch:  Cfb8Lanes' batch calls over 8 values (one record), 256 values and all of them.
// Each runs on the AES instructions and on the forced portable AES. A table of milliseconds
// per million values and the speed-up over the old way (medians of the repetitions) follows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/cfb8_lanes.h"
#include "crypto/cpu_features.h"
#include "support/bench_support.h"

namespace {

using pelorin::Cfb8Lanes;
using pelorin::Cfb8Piece;

constexpr size_t kValues = 1000000;
constexpr size_t kLengths[] = {4, 8, 12, 30, 120};
// Values a record lays out together, and a block of values protected together at a time.
constexpr size_t kRecordValues = 8;
constexpr size_t kBlockValues = 256;

// All values back to back in one buffer, lengths in a fixed shuffled order.
struct Values {
  std::vector<uint8_t> bytes;
  std::vector<Cfb8Piece> pieces;
};

Values& SampleValues() {
  static Values values = [] {
    Values v;
    std::mt19937 rng(104);
    std::vector<size_t> lengths(kValues);
    for (size_t i = 0; i < kValues; ++i) lengths[i] = kLengths[i % std::size(kLengths)];
    std::shuffle(lengths.begin(), lengths.end(), rng);
    size_t total = 0;
    for (size_t n : lengths) total += n;
    v.bytes.resize(total);
    for (uint8_t& b : v.bytes) b = static_cast<uint8_t>(rng());
    size_t at = 0;
    for (size_t n : lengths) {
      v.pieces.push_back({v.bytes.data() + at, n});
      at += n;
    }
    return v;
  }();
  return values;
}

enum class Way { kOld, kSingle, kRecordBatch, kBlockBatch, kFullBatch };
enum class Direction { kProtect, kUnprotect };

struct Case {
  Way way;
  Direction direction;
  bool portable;
};

const char* WayName(Way way) {
  switch (way) {
    case Way::kOld:
      return "old_blowfish";
    case Way::kSingle:
      return "single";
    case Way::kRecordBatch:
      return "batch_8";
    case Way::kBlockBatch:
      return "batch_256";
    case Way::kFullBatch:
      return "batch_all";
  }
  return "";
}

std::string Name(const Case& c) {
  // The old way has no AES path to choose.
  const char* path = c.way == Way::kOld ? "" : c.portable ? "/portable" : "/aesni";
  return std::string(c.direction == Direction::kProtect ? "protect/" : "unprotect/") +
         WayName(c.way) + path;
}

void Run(benchmark::State& state, const Case& c) {
  Values& values = SampleValues();
  const std::vector<uint8_t> key(20, 0x5A);
  const bool previous = pelorin::PortableCryptoForced();
  pelorin::ForcePortableCrypto(c.portable);
  const bool protect = c.direction == Direction::kProtect;
  if (c.way == Way::kOld) {
    pelorin::TDCP_blowfish cipher;
    cipher.Init(key.data(), 160, nullptr);
    for (auto _ : state) {
      for (const Cfb8Piece& p : values.pieces) {
        cipher.Reset();
        if (protect) {
          cipher.EncryptCFB8bit(p.data, p.data, p.size);
        } else {
          cipher.DecryptCFB8bit(p.data, p.data, p.size);
        }
      }
      benchmark::ClobberMemory();
    }
  } else {
    const Cfb8Lanes lanes(key.data(), nullptr);
    state.SetLabel(lanes.UsesAesNi() ? "AES-NI" : "portable");
    const std::span<const Cfb8Piece> all(values.pieces);
    for (auto _ : state) {
      if (c.way == Way::kSingle) {
        for (const Cfb8Piece& p : all) {
          if (protect) {
            lanes.Encrypt(p.data, p.size);
          } else {
            lanes.Decrypt(p.data, p.size);
          }
        }
      } else {
        const size_t step = c.way == Way::kRecordBatch  ? kRecordValues
                            : c.way == Way::kBlockBatch ? kBlockValues
                                                        : all.size();
        for (size_t at = 0; at < all.size(); at += step) {
          const auto batch = all.subspan(at, std::min(step, all.size() - at));
          if (protect) {
            lanes.EncryptMany(batch);
          } else {
            lanes.DecryptMany(batch);
          }
        }
      }
      benchmark::ClobberMemory();
    }
  }
  pelorin::ForcePortableCrypto(previous);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * values.bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Case> cases;
  for (bool portable : {false, true}) {
    for (Direction d : {Direction::kProtect, Direction::kUnprotect}) {
      for (Way w :
           {Way::kOld, Way::kSingle, Way::kRecordBatch, Way::kBlockBatch, Way::kFullBatch}) {
        if (portable && w == Way::kOld) continue;  // it runs once
        cases.push_back({w, d, portable});
      }
    }
  }
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(Name(c).c_str(), [&c](benchmark::State& s) { Run(s, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }

  pelorin::bench::CommandLine line(argc, argv);
  line.AddDefault("--benchmark_repetitions=3");
  if (!line.Initialize()) return 1;
  pelorin::bench::SampleReporter reporter(
      "items_per_second", pelorin::bench::SampleReporter::Shown::kEveryRun,
      isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                            : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-34s %14s %10s\n", "1,000,000 values (median)", "ms", "vs old");
  for (Direction d : {Direction::kProtect, Direction::kUnprotect}) {
    const double old = reporter.MedianOf(Name({Way::kOld, d, false}));
    for (const Case& c : cases) {
      if (c.direction != d) continue;
      const double rate = reporter.MedianOf(Name(c));
      if (rate == 0) continue;  // filtered out
      const double ms = 1000.0 * kValues / rate;
      if (old > 0) {
        std::printf("%-34s %14.1f %9.1fx\n", Name(c).c_str(), ms, rate / old);
      } else {
        std::printf("%-34s %14.1f %10s\n", Name(c).c_str(), ms, "-");
      }
    }
  }
  std::printf("AES instructions: %s\n", pelorin::CpuHasAesNi() ? "yes" : "no");
  benchmark::Shutdown();
  return 0;
}
