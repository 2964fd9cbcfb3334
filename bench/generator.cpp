// Passwords per second of the password generator, for 8, 20 and 64 characters, from the union
// of all classes and from a template that covers every position. Beside the kernel source the
// generator draws from, the same generation fed by the RANROT-W generator shows what the
// kernel's random bytes cost.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "crypto/ranrot.h"
#include "editors/password_generator.h"
#include "editors/password_generator_random.h"

namespace {

constexpr uint8_t kAllClasses = 15;

// A template of `length` positions: upper, lower, digit, special, custom, over and over.
std::string TemplateOf(int length) {
  static const std::string kCycle = "Aa9$C";
  std::string t;
  for (int i = 0; i < length; ++i) t += kCycle[static_cast<size_t>(i) % kCycle.size()];
  return t;
}

class RanrotSource : public pelorin::TPasswordRandom {
 public:
  RanrotSource() { generator_.Seed(12345); }
  int32_t Range(int32_t min, int32_t max) override { return generator_.Range(min, max); }

 private:
  pelorin::TRanrotW generator_;
};

void Run(benchmark::State& state, pelorin::TPasswordRandom* source, bool with_template) {
  const int length = static_cast<int>(state.range(0));
  const std::string pattern = with_template ? TemplateOf(length) : std::string();
  for (auto _ : state) {
    pelorin::SecureBuffer password =
        source != nullptr
            ? pelorin::GeneratePassword(length, kAllClasses, "xyz", "", pattern, *source)
            : pelorin::GeneratePassword(length, kAllClasses, "xyz", "", pattern);
    benchmark::DoNotOptimize(password.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel("passwords");
}

void BM_Kernel_Union(benchmark::State& state) { Run(state, nullptr, false); }
void BM_Kernel_Template(benchmark::State& state) { Run(state, nullptr, true); }
void BM_Ranrot_Union(benchmark::State& state) {
  RanrotSource source;
  Run(state, &source, false);
}
void BM_Ranrot_Template(benchmark::State& state) {
  RanrotSource source;
  Run(state, &source, true);
}

BENCHMARK(BM_Kernel_Union)->Arg(8)->Arg(20)->Arg(64);
BENCHMARK(BM_Kernel_Template)->Arg(8)->Arg(20)->Arg(64);
BENCHMARK(BM_Ranrot_Union)->Arg(8)->Arg(20)->Arg(64);
BENCHMARK(BM_Ranrot_Template)->Arg(8)->Arg(20)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
