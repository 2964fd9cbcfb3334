// Closed databases in the database folder: the program (under an Xvfb of its own) started with
// no database, with one database file of 100 records, and with 1, 10 and 100 copies of one file of
// 100,000 records in its database folder, none of them opened. For each: "settle_ms", the time
// from the start until the databases tree shows every database (the program's state report,
// asked for every 10 ms), and "rss_MB", the resident memory of the idle program once the tree has
// settled and the memory holds still. "per_db_KB" is what a closed database of 100,000 records
// adds to the idle program, (rss(n) - rss(none)) / n, and "settle_x" the settling time over that
// with the one small file. Targets: per_db_KB under 1024 for every count; settle_x about 1 for
// one large file (a closed database is read only as far as the list shows it, whatever its size).
//
// PELORIN_BENCH_BINARY=<program> measures another build of the program.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/streams/crypt_algorithms.h"
#include "support/bench_items.h"
#include "support/bench_support.h"
#include "support/xvfb_server.h"

namespace {

using namespace pelorin;
using Clock = std::chrono::steady_clock;

constexpr int kSmall = 100;
constexpr int kLarge = 100000;

test::XvfbServer& Server() {
  static test::XvfbServer server(test::XvfbServer::Reset::kOnLastClient);
  return server;
}

std::string Program() {
  const char* other = ::getenv("PELORIN_BENCH_BINARY");
  return other != nullptr ? other : PELORIN_BINARY;
}

std::string Folder() {
  static const bench::BenchTempFolder folder("pelorin-bench-closed-");
  return folder.Path();
}

// The database file of that many records the copies are made of, written once.
std::string DatabaseFile(int records) {
  static std::map<int, std::string> files;
  std::string& file = files[records];
  if (file.empty()) {
    RegisterDefaultCryptAlgorithms();
    file = Folder() + "/source-" + std::to_string(records) + ".dat";
    auto base = bench::NewAccountsDatabase(file, records >= 1000 ? 420 : 4, records);
    base->Save();
  }
  return file;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Resident memory of the process in KiB, or -1.
long ResidentKiB(pid_t pid) {
  const std::string status = ReadWhole("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

// Whether the process has its handler for SIGUSR1 in place (the state report's), so that the
// signal does not end it.
bool CatchesUsr1(pid_t pid) {
  const std::string status = ReadWhole("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  const unsigned long long caught = std::stoull(status.substr(at + 7), nullptr, 16);
  return (caught & (1ull << (SIGUSR1 - 1))) != 0;
}

// Whether the report's first tree (the databases tree) has that many nodes.
bool TreeHasNodes(const std::string& report, int nodes) {
  const std::string line = "tree nodes=" + std::to_string(nodes);
  const size_t at = report.find("tree nodes=");
  if (at == std::string::npos || report.compare(at, line.size(), line) != 0) return false;
  const size_t after = at + line.size();
  return after < report.size() && (report[after] == ' ' || report[after] == '\n');
}

struct Run {
  double settle_ms = -1;
  double rss_mb = -1;
};

// Starts the program on a root folder holding `databases` copies and measures it.
Run MeasureOnce(const std::string& root, int databases) {
  const std::string report = root + "/state.txt";
  std::filesystem::remove(report);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", Server().Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("PELORIN_STATE_REPORT", report.c_str(), 1);
    ::setenv("PELORIN_CONFIG_DIR", (root + "/config").c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", (root + "/system").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    const std::string program = Program();
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Run run;
  const auto deadline = start + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    if (CatchesUsr1(pid)) {
      ::kill(pid, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (TreeHasNodes(ReadWhole(report), databases)) {
        run.settle_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (run.settle_ms < 0) {
    std::fprintf(stderr, "The last state report:\n%s\n", ReadWhole(report).c_str());
  }
  if (run.settle_ms >= 0) {
    // Idle: the resident memory holds still (within 64 KiB over 250 ms), for at most 5 s.
    long last = ResidentKiB(pid);
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const long now = ResidentKiB(pid);
      const bool still = std::labs(now - last) < 64;
      last = now;
      if (still) break;
    }
    run.rss_mb = static_cast<double>(last) / 1024;
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return run;
}

// The root folder of a run with `databases` copies of a database file of `records` records.
std::string RootWith(int databases, int records) {
  const std::string root =
      Folder() + "/with-" + std::to_string(databases) + "-" + std::to_string(records);
  if (std::filesystem::exists(root)) return root;
  for (const char* dir : {"/config", "/system", "/data", "/run"}) {
    std::filesystem::create_directories(root + dir);
  }
  ::chmod((root + "/run").c_str(), 0700);
  const std::string folder = root + "/data/pelorin/Bases";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < databases; ++i) {
    std::filesystem::copy_file(DatabaseFile(records),
                               folder + "/RJV" + std::to_string(1000 + i) + ".dat");
  }
  return root;
}

// The medians of each run, by count and records, kept for the runs after it.
std::map<std::pair<int, int>, Run>& Medians() {
  static std::map<std::pair<int, int>, Run> medians;
  return medians;
}

void ClosedDatabases(benchmark::State& state) {
  if (Server().Display().empty()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  const int databases = static_cast<int>(state.range(0));
  const int records = static_cast<int>(state.range(1));
  const std::string root = RootWith(databases, records);
  std::vector<double> settle, rss;
  for (auto _ : state) {
    const Run run = MeasureOnce(root, databases);
    if (run.settle_ms < 0 || run.rss_mb < 0) {
      state.SkipWithError("the databases tree did not show every database");
      return;
    }
    settle.push_back(run.settle_ms);
    rss.push_back(run.rss_mb);
  }
  const Run median{bench::Median(settle), bench::Median(rss)};
  Medians()[{databases, records}] = median;
  state.counters["settle_ms"] = median.settle_ms;
  state.counters["rss_MB"] = median.rss_mb;
  const auto none = Medians().find({0, 0});
  const auto small = Medians().find({1, kSmall});
  if (records == kLarge && none != Medians().end()) {
    state.counters["per_db_KB"] = (median.rss_mb - none->second.rss_mb) * 1024 / databases;
  }
  if (records == kLarge && small != Medians().end()) {
    state.counters["settle_x"] = bench::Ratio(median.settle_ms, small->second.settle_ms);
  }
  if (databases >= 10) std::filesystem::remove_all(root);
}
BENCHMARK(ClosedDatabases)
    ->ArgNames({"databases", "records"})
    ->Args({0, 0})
    ->Args({1, kSmall})
    ->Args({1, kLarge})
    ->Args({10, kLarge})
    ->Args({100, kLarge})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
