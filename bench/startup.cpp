// Start-up: the time from exec of the program to the first paint of its main window, with 0 and
// with 50 database files in the database folder, beside a minimal Qt Widgets program of our own
// that shows an empty window of the same size (both under one Xvfb started here, both
// reporting their first paint on the monotonic clock). Counters: pelorin_ms and peer_ms are
// medians over the iterations, ratio = pelorin_ms / peer_ms. Target: ratio <= 1.5 with 50
// databases.
//
// Handover: one hand-over of a command to a running first instance over the instance socket
// (request and reply, a listener serving on a thread). Target: median under 5 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance/program_instance.h"
#include "support/bench_support.h"
#include "support/xvfb_server.h"

namespace {

using namespace pelorin;

int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string MakeTempFolder() {
  char pattern[] = "/tmp/pelorin-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  return pattern;
}

// The X server of the benchmark.
test::XvfbServer& Server() {
  static test::XvfbServer server(test::XvfbServer::Reset::kOnLastClient);
  return server;
}

// Runs `binary` in folders of its own and returns milliseconds from exec to its first paint.
double TimeToFirstPaint(const std::string& binary, const std::string& root) {
  int err[2];
  if (::pipe(err) != 0) return -1;
  const int64_t start = MonotonicNs();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(err[0]);
    ::dup2(err[1], 2);
    ::setenv("DISPLAY", Server().Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("PELORIN_REPORT_FIRST_PAINT", "1", 1);
    ::setenv("PELORIN_CONFIG_DIR", (root + "/config").c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", (root + "/system").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  std::string text;
  double ms = -1;
  char buffer[512];
  for (;;) {
    pollfd p{err[0], POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    const size_t at = text.find("first-paint ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      ms = static_cast<double>(std::stoll(text.substr(at + 12)) - start) / 1e6;
      break;
    }
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(err[0]);
  return ms;
}

void StartupVersusPeer(benchmark::State& state) {
  if (Server().Display().empty()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  const std::string root = MakeTempFolder();
  for (const char* dir : {"/config", "/system", "/data", "/run"}) {
    std::filesystem::create_directories(root + dir);
  }
  ::chmod((root + "/run").c_str(), 0700);
  const std::string databases = root + "/data/pelorin/Bases";
  std::filesystem::create_directories(databases);
  for (int i = 0; i < state.range(0); ++i) {
    std::ofstream(databases + "/RJV" + std::to_string(1000 + i) + ".dat") << "not a database";
  }
  std::vector<double> ours, peer;
  for (auto _ : state) {
    ours.push_back(TimeToFirstPaint(PELORIN_BINARY, root));
    peer.push_back(TimeToFirstPaint(PELORIN_STARTUP_PEER, root));
  }
  state.counters["pelorin_ms"] = bench::Median(ours);
  state.counters["peer_ms"] = bench::Median(peer);
  state.counters["ratio"] = bench::Ratio(bench::Median(ours), bench::Median(peer));
  std::filesystem::remove_all(root);
}
BENCHMARK(StartupVersusPeer)->Arg(0)->Arg(50)->Iterations(10)->Unit(benchmark::kMillisecond);

void Handover(benchmark::State& state) {
  const std::string root = MakeTempFolder();
  ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  const std::string path = InstanceSocketPath("obj_App", "Pelorin");
  auto listener = InstanceListener::Listen(path, {{2026}, {2124}});
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop) {
      pollfd p{listener->Fd(), POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) listener->ServePending([](const InstanceRequest&) { return 1; });
    }
  });
  const auto link = InstanceLink::Find(path);
  const std::string data = std::string("DbName=x\r\nsilent") + '\0' + "Name=x" + '\0';
  std::vector<double> times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto reply = link->SendCopyData(2124, data);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(reply);
  }
  state.counters["median_ms"] = bench::Median(times);
  stop = true;
  server.join();
  listener.reset();
  std::filesystem::remove_all(root);
}
BENCHMARK(Handover)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
