// The action log's list: LoadChangesLog over a change log of 1,000,000 entries with a filter
// that keeps 1 % (one user of a hundred; and one day of a hundred), beside a plain loop over the
// same entries that makes the same comparisons and collects the kept ones. Target: ratio <= 2.
// The list is virtual: its memory is the entries index, entry_bytes per listed row.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "editors/changes_log/changes_log_content.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;

constexpr int32_t kEntries = 1000000;
constexpr int kUsers = 100;
constexpr TDateTime kFirstDay = 46000;

TGuid UserGuid(int n) {
  TGuid g{};
  g.bytes[0] = static_cast<uint8_t>(n);
  g.bytes[15] = 0x5A;
  return g;
}

TPwdBase& Database() {
  static std::unique_ptr<TPwdBase> base = [] {
    auto b = std::make_unique<TPwdBase>();
    TPwdBaseChangesLog& log = b->ChangesLog();
    log.Reserve(kEntries);
    for (int32_t i = 0; i < kEntries; ++i) {
      TPwdBaseChangeRec& c = log.Add();
      c.UserGuid = UserGuid(i % kUsers);
      c.ItemGuid.bytes[0] = static_cast<uint8_t>(i / 3);
      c.Action = static_cast<uint8_t>(i % 3);
      // A hundred days, ten thousand changes each.
      c.Date = kFirstDay + static_cast<double>(i / (kEntries / 100)) + 0.5;
      c.ComputerName = "Office-PC";
      c.HostAddress = "10.0.0.7";
    }
    return b;
  }();
  return *base;
}

void RunFilter(benchmark::State& state, const TChangesLogFilterValues& filter,
               bool (*direct_test)(const TPwdBaseChangeRec&, const TChangesLogFilterValues&)) {
  TPwdBase& base = Database();
  TChangesLogContent content(base, std::nullopt, {}, {});
  size_t kept = 0;
  std::vector<const TPwdBaseChangeRec*> direct;
  bench::RunRatio(
      state, "load",
      [&] {
        content.Load(filter);
        kept = content.Entries().size();
      },
      [&] {
        direct.clear();
        TPwdBaseChangesLog& log = base.ChangesLog();
        const int32_t count = log.Count();
        for (int32_t i = 0; i < count; ++i) {
          const TPwdBaseChangeRec& c = log.GetItem(i);
          if (direct_test(c, filter)) direct.push_back(&c);
        }
        benchmark::DoNotOptimize(direct.data());
      });
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["entry_bytes"] = sizeof(TChangesLogEntry);
}

void BM_LoadOneUserOfAHundred(benchmark::State& state) {
  TChangesLogFilterValues filter;
  filter.UserGuid = UserGuid(7);
  filter.UserIndex = 1;
  RunFilter(state, filter, [](const TPwdBaseChangeRec& c, const TChangesLogFilterValues& f) {
    return c.UserGuid == f.UserGuid;
  });
}
BENCHMARK(BM_LoadOneUserOfAHundred)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadOneDayOfAHundred(benchmark::State& state) {
  TChangesLogFilterValues filter;
  filter.DateFrom = kFirstDay + 41;
  filter.DateTo = kFirstDay + 41;
  RunFilter(state, filter, [](const TPwdBaseChangeRec& c, const TChangesLogFilterValues& f) {
    return c.Date > f.DateFrom && c.Date < f.DateTo + 1;
  });
}
BENCHMARK(BM_LoadOneDayOfAHundred)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  line.AddDefault("--benchmark_repetitions=5");
  line.AddDefault("--benchmark_report_aggregates_only=true");
  if (!line.Initialize()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
