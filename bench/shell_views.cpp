// The databases side of the main window.
//
// RefreshAll: a refresh that builds the list of databases anew over a folder of 1,000 database
// files (the start-up scan: each file is found by its name, opened and read in its plain part
// without a password), beside a direct loop that lists the folder with readdir and opens and
// reads each whole file with plain read calls. Target: ratio <= 1.5.
//
// RefreshUnchanged: the refresh that keeps the list and re-reads only changed files, run right
// after a full one with nothing changed, beside that full refresh (direct_ms). Target:
// ratio <= 0.2.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/application.h"
#include "platform/database_locations.h"
#include "shell/workspace/database_discovery.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;
using namespace pelorin;

constexpr int kDatabaseCount = 1000;

// A temporary folder of database files, the only database folder while it lives.
class DatabaseFolderFixture {
 public:
  DatabaseFolderFixture() {
    char pattern[] = "/tmp/pelorin-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    folder_ = root_ + "/Bases";
    fs::create_directories(folder_);
    // One database written by the engine, copied under every name.
    const std::string first = folder_ + "/RJV0.dat";
    {
      TPwdBase base;
      base.SetFileName(first);
      base.SetPassword("bench password");
      base.SetName("Database");
      base.SetDescription("A database of the benchmark.");
      base.Save();
      base.Close();
    }
    for (int i = 1; i < kDatabaseCount; ++i) {
      fs::copy_file(first, folder_ + "/RJV" + std::to_string(i) + ".dat");
    }
    DatabaseFolders() = {DatabaseFolder{folder_, false}};
  }
  ~DatabaseFolderFixture() {
    shell::FreeDiscovery();
    DatabaseFolders().clear();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string root_, folder_;
};

DatabaseFolderFixture* fixture = nullptr;

void RefreshAll() {
  (void)shell::RefreshDatabases({.keep_list = false, .changed_only = false, .keep_loaded = false});
}

void RefreshUnchanged() {
  (void)shell::RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false});
}

// The folder's matching files, each opened and read to its end with read(2).
size_t ReadEveryFileDirectly(const std::string& folder) {
  size_t total = 0;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) std::abort();
  char buffer[16384];
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind("RJV", 0) != 0) continue;
    const int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) total += static_cast<size_t>(got);
    ::close(fd);
  }
  ::closedir(d);
  return total;
}

void BM_RefreshAll(benchmark::State& state) {
  bench::RunRatio(state, "refresh", RefreshAll,
                  [] { benchmark::DoNotOptimize(ReadEveryFileDirectly(fixture->Folder())); });
  state.counters["databases"] = static_cast<double>(shell::DatabaseList().size());
}
BENCHMARK(BM_RefreshAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RefreshUnchanged(benchmark::State& state) {
  RefreshAll();
  bench::RunRatio(state, "unchanged", RefreshUnchanged, RefreshAll);
  state.counters["databases"] = static_cast<double>(shell::DatabaseList().size());
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  if (!bench::StartOffscreenBenchmark(line)) return 1;
  RegisterDefaultCryptAlgorithms();
  DatabaseFolderFixture folder;
  fixture = &folder;
  // The settings of the run stay in its own folder.
  bench::UseOwnSettingsFolder(folder.Root());
  gui::Application app;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fixture = nullptr;
  return 0;
}
