// Throughput of our block ciphers beside OpenSSL's EVP counterparts: Rijndael-256 (AES-256) in
// CBC, CFB-block (CFB128) and CTR, and Blowfish in CBC, on 16 KiB and 1 MiB buffers. Each
// iteration processes the whole buffer in place and continues the chain, as a stream would.
// A table of our/OpenSSL ratios follows the usual output.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/cpu_features.h"
#include "crypto/rijndael.h"
#include "support/bench_support.h"

namespace {

using pelorin::TDCP_blockcipher;
using pelorin::TDCP_blowfish;
using pelorin::TDCP_ciphermode;
using pelorin::TDCP_rijndael;

// Both are whole numbers of blocks for either cipher (16 KiB is 1024 Rijndael or 2048 Blowfish
// blocks), so CBC can run without padding.
constexpr size_t kSizes[] = {16 * 1024, 1024 * 1024};

// A repeatable pattern that keeps the low byte of each sum: seed 1 gives 1, 132, 7 (263 - 256).
// Both sides use seed 1 for the key, 2 for the IV and 3 for the data, so they do the same work.
std::vector<uint8_t> Filled(size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 131);
  return out;
}

enum class Direction { kEncrypt, kDecrypt };

// One comparison: our cipher in a mode beside the OpenSSL cipher of the same name.
struct Pair {
  // Also the first part of the benchmark's name, so it must be unique among the pairs, or the
  // table would mix their samples.
  std::string label;  // e.g. "Rijndael256 CBC encrypt"
  bool rijndael;
  TDCP_ciphermode mode;
  Direction direction;
  const char* evpName;  // nullptr: nothing to compare with
};

void RunOurs(benchmark::State& state, const Pair& pair, size_t size) {
  const std::vector<uint8_t> key = Filled(32, 1);
  const std::vector<uint8_t> iv = Filled(16, 2);
  std::unique_ptr<TDCP_blockcipher> cipher;
  if (pair.rijndael) {
    auto r = std::make_unique<TDCP_rijndael>();
    // The length is given in bits: 256 for the 32 key bytes.
    r->Init(key.data(), 256, iv.data());
    // Asked while the pointer still has the Rijndael type, since the move below leaves it empty.
    // VAES is tested first, so it is the one shown when both answers are yes.
    state.SetLabel(r->UsesVaes() ? "VAES" : r->UsesAesNi() ? "AES-NI" : "portable");
    cipher = std::move(r);
  } else {
    cipher = std::make_unique<TDCP_blowfish>();
    cipher->Init(key.data(), 256, iv.data());
  }
  cipher->SetCipherMode(pair.mode);
  std::vector<uint8_t> buffer = Filled(size, 3);
  // The buffer is not refilled: each pass takes the output of the one before as its input, and the
  // cipher is not reset. The direction test runs once per buffer, which is little beside 16 KiB of
  // cipher work.
  for (auto _ : state) {
    if (pair.direction == Direction::kEncrypt) {
      cipher->Encrypt(buffer.data(), buffer.data(), buffer.size());
    } else {
      cipher->Decrypt(buffer.data(), buffer.data(), buffer.size());
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void RunOpenSsl(benchmark::State& state, const Pair& pair, size_t size) {
  // Fetched once before the loop, so the provider look-up is not timed. On failure nothing has
  // been allocated yet, so returning at once leaks nothing.
  EVP_CIPHER* evp = EVP_CIPHER_fetch(nullptr, pair.evpName, nullptr);
  if (evp == nullptr) {
    state.SkipWithError("cipher not available in OpenSSL");
    return;
  }
  const std::vector<uint8_t> key = Filled(32, 1);
  const std::vector<uint8_t> iv = Filled(16, 2);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const int enc = pair.direction == Direction::kEncrypt ? 1 : 0;
  // Initialised in two steps because the key length must be set after the cipher is chosen but
  // before the key is loaded. Blowfish takes keys of varying length and OpenSSL defaults to 16
  // bytes, so a single call would use only half of this key. For AES-256 the length is 32 already.
  EVP_CipherInit_ex2(ctx, evp, nullptr, nullptr, enc, nullptr);
  EVP_CIPHER_CTX_set_key_length(ctx, 32);
  // With padding on, a decrypting update holds back the last block until the final call. Turned
  // off, each update returns the whole buffer.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv.data(), enc, nullptr);
  std::vector<uint8_t> buffer = Filled(size, 3);
  int written = 0;
  for (auto _ : state) {
    // Works in place like our side. There is no final call: the input is whole blocks, and the
    // context carries the chain into the next iteration.
    EVP_CipherUpdate(ctx, buffer.data(), &written, buffer.data(), static_cast<int>(size));
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(evp);
}

// Used both to register a benchmark and to find its samples for the table, so the two always
// agree. An example is "Rijndael256_CBC_encrypt/ours/16384".
std::string Name(const Pair& pair, const char* who, size_t size) {
  std::string name = pair.label;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name + "/" + who + "/" + std::to_string(size);
}

}  // namespace

int main(int argc, char** argv) {
  // Blowfish lives in OpenSSL's legacy provider; an explicit load needs the default beside it.
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading a provider explicitly switches off OpenSSL's automatic use of the default one, which
  // AES needs. If the legacy load failed, that automatic use is still in place and nothing has to
  // be loaded here.
  OSSL_PROVIDER* base = legacy != nullptr ? OSSL_PROVIDER_load(nullptr, "default") : nullptr;
  const bool haveBlowfish = legacy != nullptr && base != nullptr;

  // The registered lambdas keep references to these elements, so the vector must stay alive and
  // unchanged until the benchmarks have run. CTR appears once because encryption and decryption
  // are the same operation: an XOR with the key stream.
  const std::vector<Pair> pairs = {
      {"Rijndael256 CBC encrypt", true, TDCP_ciphermode::cmCBC, Direction::kEncrypt, "AES-256-CBC"},
      {"Rijndael256 CBC decrypt", true, TDCP_ciphermode::cmCBC, Direction::kDecrypt, "AES-256-CBC"},
      {"Rijndael256 CFB encrypt", true, TDCP_ciphermode::cmCFBblock, Direction::kEncrypt,
       "AES-256-CFB"},
      {"Rijndael256 CFB decrypt", true, TDCP_ciphermode::cmCFBblock, Direction::kDecrypt,
       "AES-256-CFB"},
      {"Rijndael256 CTR", true, TDCP_ciphermode::cmCTR, Direction::kEncrypt, "AES-256-CTR"},
      {"Blowfish CBC encrypt", false, TDCP_ciphermode::cmCBC, Direction::kEncrypt,
       haveBlowfish ? "BF-CBC" : nullptr},
      {"Blowfish CBC decrypt", false, TDCP_ciphermode::cmCBC, Direction::kDecrypt,
       haveBlowfish ? "BF-CBC" : nullptr},
  };
  for (const Pair& pair : pairs) {
    for (size_t size : kSizes) {
      // The size is captured by value because the loop variable is gone when the benchmark runs;
      // the pair is an element of the vector and can be held by reference.
      benchmark::RegisterBenchmark(Name(pair, "ours", size).c_str(),
                                   [&pair, size](benchmark::State& s) { RunOurs(s, pair, size); });
      // Without an OpenSSL name only our side is registered, and the table shows dashes in place
      // of the comparison.
      if (pair.evpName != nullptr) {
        benchmark::RegisterBenchmark(
            Name(pair, "openssl", size).c_str(),
            [&pair, size](benchmark::State& s) { RunOpenSsl(s, pair, size); });
      }
    }
  }

  benchmark::Initialize(&argc, argv);
  // Initialize removes the options it knows from argv, so whatever is left is a mistake and ends
  // the program before a long run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The console keeps every run; the table takes the median of each benchmark's repetitions.
  pelorin::bench::SampleReporter reporter(
      "bytes_per_second", pelorin::bench::SampleReporter::Shown::kEveryRun,
      isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                            : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-26s %9s %12s %12s %7s\n", "our / OpenSSL", "buffer", "ours MB/s", "OpenSSL MB/s",
              "ratio");
  // Walks the same pairs and sizes as the registration, so the rows keep that order even if the
  // benchmarks ran in another.
  for (const Pair& pair : pairs) {
    for (size_t size : kSizes) {
      const double ours = reporter.MedianOf(Name(pair, "ours", size));
      const double theirs =
          pair.evpName != nullptr ? reporter.MedianOf(Name(pair, "openssl", size)) : 0;
      const std::string buffer = pelorin::bench::SizeLabel(size);
      if (ours == 0) continue;  // filtered out
      // Zero covers a pair without an OpenSSL name, a cipher that could not be fetched and a
      // counterpart left out by the command line's filter. It also keeps the division below from
      // dividing by zero.
      if (theirs == 0) {
        std::printf("%-26s %9s %12.1f %12s %7s\n", pair.label.c_str(), buffer.c_str(), ours / 1e6,
                    "-", "-");
      } else {
        // Rates are in decimal megabytes. A ratio above 1 means ours is faster: 3000 against 2500
        // MB/s prints 1.20.
        std::printf("%-26s %9s %12.1f %12.1f %7.2f\n", pair.label.c_str(), buffer.c_str(),
                    ours / 1e6, theirs / 1e6, ours / theirs);
      }
    }
  }
  if (!haveBlowfish) {
    std::printf("OpenSSL's legacy provider is not loadable: Blowfish is measured alone.\n");
  }
  // Comes from the processor's features and not from the runs, so it is printed even when the
  // filter left out Rijndael.
  std::printf("Rijndael path: %s\n", pelorin::CpuHasVaes()
                                         ? "AES-NI, VAES for the modes with independent blocks"
                                     : pelorin::CpuHasAesNi() ? "AES-NI"
                                                              : "portable");

  benchmark::Shutdown();
  // Only after the runs, when the benchmarks have freed the ciphers they fetched, and only for
  // what was loaded.
  if (base != nullptr) OSSL_PROVIDER_unload(base);
  if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
  return 0;
}
