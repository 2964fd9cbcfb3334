// Throughput of our hash classes beside OpenSSL's EVP digests, on 16 KiB and 1 MiB buffers and
// on 64 bytes, the size of a password or key a cipher's key is derived from (one block with its
// padding). Each measurement is Init, one Update over the buffer and Final. After the runs a
// table gives our throughput as a share of OpenSSL's.
//
// Unless told otherwise on the command line, every benchmark runs 15 short repetitions in random
// order, so that both sides of a comparison see the same load of a shared machine. The table
// gives the medians of the repetitions and their ratio, and beside it the ratio of the fastest
// repetitions.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/cpu_features.h"
#include "crypto/md5.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"
#include "support/bench_support.h"

namespace {

using pelorin::THashClass;

constexpr size_t kSizes[] = {64, 16 * 1024, 1024 * 1024};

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

// Our throughput as a share of OpenSSL's, from the bytes per second of every repetition.
void PrintRatios(const pelorin::bench::SampleReporter& reporter,
                 const std::vector<std::string>& order) {
  using pelorin::bench::Ratio;
  std::printf("\nMedians of the repetitions; \"best\" compares the fastest repetitions.\n");
  std::printf("%-7s %8s %11s %11s %7s %6s %11s %7s\n", "", "", "ours", "OpenSSL", "median", "best",
              "portable", "median");
  std::printf("%-7s %8s %11s %11s %7s %6s %11s %7s\n", "hash", "buffer", "MB/s", "MB/s", "ratio",
              "ratio", "MB/s", "ratio");
  for (const std::string& algorithm : order) {
    for (size_t size : kSizes) {
      const std::string ours = Name(algorithm, "ours", size);
      const std::string portable = Name(algorithm, "ours_portable", size);
      const std::string openssl = Name(algorithm, "openssl", size);
      if (!reporter.Samples(ours) && !reporter.Samples(portable) && !reporter.Samples(openssl)) {
        continue;
      }
      std::printf("%-7s %8s %11.1f %11.1f %7.3f %6.3f", algorithm.c_str(),
                  pelorin::bench::SizeLabel(size).c_str(), reporter.MedianOf(ours) / 1e6,
                  reporter.MedianOf(openssl) / 1e6,
                  Ratio(reporter.MedianOf(ours), reporter.MedianOf(openssl)),
                  Ratio(reporter.BestOf(ours), reporter.BestOf(openssl)));
      if (reporter.Samples(portable)) {
        std::printf(" %11.1f %7.3f", reporter.MedianOf(portable) / 1e6,
                    Ratio(reporter.MedianOf(portable), reporter.MedianOf(openssl)));
      }
      std::printf("\n");
    }
  }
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
      {&pelorin::TDCP_sha512::StaticClass(), "SHA512", true},
      {&pelorin::TDCP_md5::StaticClass(), "MD5", false},
  };
  std::vector<std::string> order;
  for (const Entry& e : entries) {
    const std::string algorithm = e.cls->GetAlgorithm();
    order.push_back(algorithm);
    for (size_t size : kSizes) {
      benchmark::RegisterBenchmark(Name(algorithm, "ours", size).c_str(), RunOurs, e.cls, false,
                                   size);
      if (e.hasAcceleratedPath) {
        benchmark::RegisterBenchmark(Name(algorithm, "ours_portable", size).c_str(), RunOurs, e.cls,
                                     true, size);
      }
      benchmark::RegisterBenchmark(Name(algorithm, "openssl", size).c_str(), RunOpenSsl, e.openssl,
                                   size);
    }
  }
  pelorin::bench::CommandLine commandLine(argc, argv);
  commandLine.AddDefault("--benchmark_repetitions=15");
  commandLine.AddDefault("--benchmark_enable_random_interleaving=true");
  commandLine.AddDefault("--benchmark_min_time=0.05");
  if (!commandLine.Initialize()) return 1;
  pelorin::bench::SampleReporter reporter(
      "bytes_per_second", pelorin::bench::SampleReporter::Shown::kAggregatesWhenAny);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter, order);
  benchmark::Shutdown();
  return 0;
}
