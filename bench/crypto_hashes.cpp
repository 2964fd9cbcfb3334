// Throughput of our hash classes beside OpenSSL's EVP digests, on 16 KiB and 1 MiB buffers.
// Each measurement is Init, one Update over the buffer and Final. After the runs a table gives
// our throughput as a share of OpenSSL's.
//
// Unless told otherwise on the command line, every benchmark runs 15 short repetitions in random
// order, so that both sides of a comparison see the same load of a shared machine. The table
// gives the medians of the repetitions and their ratio, and beside it the ratio of the fastest
// repetitions.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/cpu_features.h"
#include "crypto/md5.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"

namespace {

using pelorin::THashClass;

constexpr size_t kSizes[] = {16 * 1024, 1024 * 1024};

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(1024 * 1024);
    std::mt19937 random(1);
    for (uint8_t& x : b) x = static_cast<uint8_t>(random());
    return b;
  }();
  return buffer;
}

void RunOurs(benchmark::State& state, const THashClass* cls, bool portable, size_t size) {
  const uint8_t* data = Buffer().data();
  pelorin::ForcePortableCrypto(portable);
  auto hash = cls->Create();
  uint8_t digest[64];
  for (auto _ : state) {
    hash->Init();
    hash->Update(data, size);
    hash->Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  pelorin::ForcePortableCrypto(false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void RunOpenSsl(benchmark::State& state, const char* name, size_t size) {
  const uint8_t* data = Buffer().data();
  // Fetched once, so the loop measures the digest and not the provider look-up.
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (md == nullptr || ctx == nullptr) {
    state.SkipWithError("OpenSSL digest not available");
  } else {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
      EVP_DigestInit_ex(ctx, md, nullptr);
      EVP_DigestUpdate(ctx, data, size);
      EVP_DigestFinal_ex(ctx, digest, &length);
      benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
}

// "<algorithm>/<implementation>/<buffer size>".
std::string Name(const std::string& algorithm, const char* implementation, size_t size) {
  std::string name = algorithm;
  name.append("/").append(implementation).append("/").append(std::to_string(size));
  return name;
}

struct Key {
  std::string algorithm;
  size_t size;
  bool operator<(const Key& o) const {
    return algorithm != o.algorithm ? algorithm < o.algorithm : size < o.size;
  }
};

enum class Side { kOurs, kOursPortable, kOpenSsl };

struct Registered {
  Key key;
  Side side;
};

// Collects bytes per second of every repetition; prints the aggregates (or the single run).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::map<std::string, Registered> names) : names_(std::move(names)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> aggregates;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) {
        aggregates.push_back(run);
        continue;
      }
      if (run.error_occurred) continue;
      auto it = names_.find(run.benchmark_name());
      auto counter = run.counters.find("bytes_per_second");
      if (it == names_.end() || counter == run.counters.end()) continue;
      samples_[it->second.key][static_cast<int>(it->second.side)].push_back(counter->second.value);
    }
    ConsoleReporter::ReportRuns(aggregates.empty() ? runs : aggregates);
  }

  void PrintRatios(const std::vector<std::string>& order) const {
    std::printf("\nMedians of the repetitions; \"best\" compares the fastest repetitions.\n");
    std::printf("%-7s %8s %11s %11s %7s %6s %11s %7s\n", "", "", "ours", "OpenSSL", "median",
                "best", "portable", "median");
    std::printf("%-7s %8s %11s %11s %7s %6s %11s %7s\n", "hash", "buffer", "MB/s", "MB/s", "ratio",
                "ratio", "MB/s", "ratio");
    for (const std::string& algorithm : order) {
      for (size_t size : kSizes) {
        auto it = samples_.find(Key{algorithm, size});
        if (it == samples_.end()) continue;
        const auto& ours = it->second[static_cast<int>(Side::kOurs)];
        const auto& portable = it->second[static_cast<int>(Side::kOursPortable)];
        const auto& openssl = it->second[static_cast<int>(Side::kOpenSsl)];
        const bool mib = size >= 1024 * 1024;
        std::printf("%-7s %4zu %s %11.1f %11.1f %7.3f %6.3f", algorithm.c_str(),
                    mib ? size >> 20 : size >> 10, mib ? "MiB" : "KiB", Median(ours) / 1e6,
                    Median(openssl) / 1e6, Ratio(Median(ours), Median(openssl)),
                    Ratio(Best(ours), Best(openssl)));
        if (!portable.empty()) {
          std::printf(" %11.1f %7.3f", Median(portable) / 1e6,
                      Ratio(Median(portable), Median(openssl)));
        }
        std::printf("\n");
      }
    }
  }

 private:
  static double Best(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
  }
  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  static double Ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

  std::map<std::string, Registered> names_;
  std::map<Key, std::vector<double>[3]> samples_;
};

// Adds a default flag unless the command line sets that flag itself.
void AddDefault(std::vector<char*>& args, const char* flag, const char* setting) {
  const std::string prefix = std::string("--") + flag;
  for (const char* arg : args) {
    if (std::string(arg).rfind(prefix, 0) == 0) return;
  }
  args.push_back(const_cast<char*>(setting));
}

}  // namespace

int main(int argc, char** argv) {
  struct Entry {
    const THashClass* cls;
    const char* openssl;
    bool hasAcceleratedPath;
  };
  const Entry entries[] = {
      {&pelorin::TDCP_sha1::StaticClass(), "SHA1", true},
      {&pelorin::TDCP_sha256::StaticClass(), "SHA256", true},
      {&pelorin::TDCP_sha512::StaticClass(), "SHA512", false},
      {&pelorin::TDCP_md5::StaticClass(), "MD5", false},
  };
  std::map<std::string, Registered> names;
  std::vector<std::string> order;
  for (const Entry& e : entries) {
    const std::string algorithm = e.cls->GetAlgorithm();
    order.push_back(algorithm);
    for (size_t size : kSizes) {
      const std::string ours = Name(algorithm, "ours", size);
      benchmark::RegisterBenchmark(ours.c_str(), RunOurs, e.cls, false, size);
      names[ours] = {Key{algorithm, size}, Side::kOurs};
      if (e.hasAcceleratedPath) {
        const std::string portable = Name(algorithm, "ours_portable", size);
        benchmark::RegisterBenchmark(portable.c_str(), RunOurs, e.cls, true, size);
        names[portable] = {Key{algorithm, size}, Side::kOursPortable};
      }
      const std::string openssl = Name(algorithm, "openssl", size);
      benchmark::RegisterBenchmark(openssl.c_str(), RunOpenSsl, e.openssl, size);
      names[openssl] = {Key{algorithm, size}, Side::kOpenSsl};
    }
  }
  std::vector<char*> args(argv, argv + argc);
  AddDefault(args, "benchmark_repetitions", "--benchmark_repetitions=15");
  AddDefault(args, "benchmark_enable_random_interleaving",
             "--benchmark_enable_random_interleaving=true");
  AddDefault(args, "benchmark_min_time", "--benchmark_min_time=0.05");
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter(std::move(names));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(order);
  benchmark::Shutdown();
  return 0;
}
