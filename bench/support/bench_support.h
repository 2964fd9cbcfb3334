// Pieces the benchmark programs share: statistics over repeated samples, a console reporter that
// collects one counter of every run for a ratio table printed after the runs, default flags that
// the command line may override, and the timing of two ways of doing the same work side by side.
// Header-only, so that every bench/<name>.cpp stays one program.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pelorin::bench {

// A folder of the program's own under the system's temporary folder, made when it is first
// asked for and removed with everything in it when the program ends.
class BenchTempFolder {
 public:
  explicit BenchTempFolder(const std::string& prefix, const std::filesystem::path& parent =
                                                          std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~BenchTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchTempFolder(const BenchTempFolder&) = delete;
  BenchTempFolder& operator=(const BenchTempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A folder in memory (/dev/shm) when the system has one, else the temporary folder: for a
// benchmark whose work includes writing a file while its peer works in memory only, so that the
// disk writes of other programs on a busy machine do not hold up one side of the comparison.
inline std::filesystem::path MemoryTempParent() {
  std::error_code failed;
  const std::filesystem::path shm = "/dev/shm";
  if (std::filesystem::is_directory(shm, failed) && ::access(shm.c_str(), W_OK | X_OK) == 0) {
    return shm;
  }
  return std::filesystem::temp_directory_path();
}

// The median of the samples (the mean of the two middle ones for an even count), 0 for none.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The largest sample (the fastest repetition of a rate), 0 for none.
inline double Best(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// A new folder "/tmp/<prefix>XXXXXX" for a benchmark's files, with a "tmp" folder inside that
// becomes TMPDIR (attachments keep their temporary contents there).
inline std::string MakeBenchFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  const char* made = ::mkdtemp(pattern.data());
  std::string folder = made != nullptr ? made : "/tmp";
  std::filesystem::create_directory(folder + "/tmp");
  ::setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
  return folder;
}

// The settings, the program data and the home folder of the run all live in `folder`.
inline void UseOwnSettingsFolder(const std::string& folder) {
  for (const char* name : {"PELORIN_CONFIG_DIR", "PELORIN_SYSTEM_DIR", "XDG_DATA_HOME", "HOME"}) {
    ::setenv(name, folder.c_str(), 1);
  }
}

// ours / theirs, 0 when there is nothing to compare with.
inline double Ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

// A buffer size as "64 B", "16 KiB" or "1 MiB".
inline std::string SizeLabel(size_t size) {
  if (size < 1024) return std::to_string(size) + " B";
  return size >= 1024 * 1024 ? std::to_string(size >> 20) + " MiB"
                             : std::to_string(size >> 10) + " KiB";
}

// Keeps the console output and collects one counter (e.g. "bytes_per_second") of every run that
// did not fail, by the name the benchmark was registered under.
class SampleReporter : public benchmark::ConsoleReporter {
 public:
  enum class Shown {
    kEveryRun,           // the console shows every repetition and the aggregates
    kAggregatesWhenAny,  // the console shows only the aggregates when there are any
  };

  SampleReporter(std::string counter, Shown shown, OutputOptions options = OO_Defaults)
      : ConsoleReporter(options), counter_(std::move(counter)), shown_(shown) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> aggregates;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) {
        aggregates.push_back(run);
        continue;
      }
      if (run.error_occurred) continue;
      const auto counter = run.counters.find(counter_);
      if (counter != run.counters.end()) {
        samples_[run.run_name.function_name].push_back(counter->second.value);
      }
    }
    const bool onlyAggregates = shown_ == Shown::kAggregatesWhenAny && !aggregates.empty();
    ConsoleReporter::ReportRuns(onlyAggregates ? aggregates : runs);
  }

  // The samples of one benchmark, nullptr when it did not run.
  const std::vector<double>* Samples(const std::string& name) const {
    const auto it = samples_.find(name);
    return it == samples_.end() || it->second.empty() ? nullptr : &it->second;
  }
  double MedianOf(const std::string& name) const {
    const std::vector<double>* s = Samples(name);
    return s != nullptr ? Median(*s) : 0;
  }
  double BestOf(const std::string& name) const {
    const std::vector<double>* s = Samples(name);
    return s != nullptr ? Best(*s) : 0;
  }

 private:
  std::string counter_;
  Shown shown_;
  std::map<std::string, std::vector<double>> samples_;
};

// The command line with default flags added where it does not set them itself. It owns the
// argument array it hands to the benchmark library, so it lives as long as main.
class CommandLine {
 public:
  CommandLine(int argc, char** argv) : args_(argv, argv + argc) {}

  // `setting` is "--flag=value"; added unless an argument starts with "--flag".
  void AddDefault(const char* setting) {
    const std::string text = setting;
    const std::string prefix = text.substr(0, text.find('='));
    for (const char* arg : args_) {
      if (std::string(arg).rfind(prefix, 0) == 0) return;
    }
    args_.push_back(const_cast<char*>(setting));
  }

  // benchmark::Initialize over the arguments; false when some were not recognized (reported).
  bool Initialize() {
    int count = static_cast<int>(args_.size());
    args_.push_back(nullptr);
    benchmark::Initialize(&count, args_.data());
    return !benchmark::ReportUnrecognizedArguments(count, args_.data());
  }

 private:
  std::vector<char*> args_;
};

// Runs `ours` and `direct` one after the other in every iteration, so that both see the same
// machine state, and reports "<oursName>_ms", "direct_ms" (per iteration) and "ratio"
// (ours time / direct time) as counters.
template <typename Ours, typename Direct>
void RunRatio(benchmark::State& state, const std::string& oursName, Ours ours, Direct direct) {
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0;
  double directSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours();
    auto t1 = Clock::now();
    direct();
    auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    directSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[oursName + "_ms"] = 1000 * oursSeconds / n;
  state.counters["direct_ms"] = 1000 * directSeconds / n;
  state.counters["ratio"] = oursSeconds / directSeconds;
}

// How often a benchmark program runs its benchmarks when the command line does not say.
enum class Repetitions {
  kFiveAsAggregates,  // five repetitions, reported as mean, median, deviation
  kLibraryDefault,    // the library's own default: one run each
};

// The start of a benchmark program that shows windows offscreen: the platform, the repetitions
// unless the command line says otherwise, and the library's flags. False when the command line
// is not understood (reported).
[[nodiscard]] inline bool StartOffscreenBenchmark(
    CommandLine& line, Repetitions repetitions = Repetitions::kFiveAsAggregates) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (repetitions == Repetitions::kFiveAsAggregates) {
    line.AddDefault("--benchmark_repetitions=5");
    line.AddDefault("--benchmark_report_aggregates_only=true");
  }
  return line.Initialize();
}

}  // namespace pelorin::bench
