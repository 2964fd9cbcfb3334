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
//
// ShowFolder/N: a folder of N records (1,000 / 10,000 / 100,000) shown in the main window's
// record list and painted once: collect_ms is the collection of the folder's records, show_ms
// the rest of the show (which collects them again) with the paint of the visible rows, heap_kb
// what the show holds beyond the records collected before. Target: show_ms and heap_kb stay flat
// with N.
//
// Rebuild/N: RebuildTreeAndList over an open database of N folders (1,000 / 10,000), without a
// rescan. Target: linear (per_folder_us stays flat).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/application/application.h"
#include "gui/columns/column_model.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/forms/form.h"
#include "platform/settings/database_locations.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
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

// The main window of the views' benchmarks, made at the first use. Its application object (the
// applet) is owned by main, which lets it go before the GUI application ends.
struct Views {
  std::unique_ptr<shell::TApplet> applet;
  shell::TMainForm* form = nullptr;
};
Views* views = nullptr;

shell::TMainForm& MainWindow() {
  if (views->form == nullptr) {
    shell::Handlers() = shell::MainFormHandlers{};
    views->applet = std::make_unique<shell::TApplet>();
    views->form = shell::NewMainForm(*views->applet);
    views->form->Ui().Form->SetClientSize(800, 600);
    views->form->Ui().Form->Show();
  }
  return *views->form;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::unique_ptr<TPwdBase> OpenDatabase() {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword("bench password");
  base->SetName("Views");
  return base;
}

void BM_ShowFolder(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  std::unique_ptr<TPwdBase> base = OpenDatabase();
  auto* folder =
      static_cast<TPwdFolder*>(base->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  folder->SetName("Records");
  folder->Post();
  for (int32_t i = 0; i < count; ++i) {
    auto* record =
        static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    record->GetFields()->FindById(0)->SetAsText("Record " + std::to_string(i));
    record->Post();
  }
  shell::TMainForm& mf = MainWindow();
  gui::ListView& list = *mf.Ui().RecordList;
  shell::RecordListColumns().SyncWithFields(*folder, false);
  shell::RecordListColumns().BuildListViewColumns(list);
  std::vector<double> collect, show, heap;
  gui::Application* app = gui::Application::Current();
  for (auto _ : state) {
    shell::ShowFolderRecords(nullptr, list);
    app->ProcessMessages();
    auto start = std::chrono::steady_clock::now();
    base->CollectRecords([folder](TPwdPassword& r) { return r.GetParent() == folder; });
    collect.push_back(MillisecondsSince(start));
    const size_t before = HeapInUse();
    start = std::chrono::steady_clock::now();
    shell::ShowFolderRecords(folder, list);
    list.Invalidate();
    app->ProcessMessages();
    // The show collects the records again: that part is the collection's.
    show.push_back(std::max(MillisecondsSince(start) - collect.back(), 0.0));
    heap.push_back(static_cast<double>(HeapInUse() > before ? HeapInUse() - before : 0) / 1024.0);
  }
  state.counters["rows"] = list.RowCount();
  shell::ShowFolderRecords(nullptr, list);
  state.counters["collect_ms"] = bench::Median(collect);
  state.counters["show_ms"] = bench::Median(show);
  state.counters["heap_kb"] = bench::Median(heap);
}
BENCHMARK(BM_ShowFolder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_Rebuild(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  shell::FreeDiscovery();
  shell::DatabaseList().push_back(OpenDatabase());
  TPwdBase& base = *shell::DatabaseList().back();
  base.SetFileName(fixture->Root() + "/views.dat");
  // Ten folders at the top, the rest spread below them.
  std::vector<TPwdFolder*> tops;
  for (int32_t i = 0; i < count; ++i) {
    TPwdFolder& parent = tops.size() < 10 ? static_cast<TPwdFolder&>(base) : *tops[i % 10];
    auto* folder =
        static_cast<TPwdFolder*>(parent.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    folder->SetName("Folder " + std::to_string(i));
    folder->Post();
    if (tops.size() < 10) tops.push_back(folder);
  }
  shell::TMainForm& mf = MainWindow();
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(shell::RebuildTreeAndList(*mf.Ui().Tree, mf.Ui().RecordList,
                                                       {.keep_list_selection = true,
                                                        .changed_only = false,
                                                        .reset_current = false,
                                                        .rescan = false}));
    times.push_back(MillisecondsSince(start));
  }
  mf.Ui().Tree->Clear();
  shell::FreeDiscovery();
  state.counters["rebuild_ms"] = bench::Median(times);
  state.counters["per_folder_us"] = bench::Median(times) * 1000.0 / count;
}
BENCHMARK(BM_Rebuild)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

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
  {
    Views window;
    views = &window;
    benchmark::RunSpecifiedBenchmarks();
    views = nullptr;
  }
  benchmark::Shutdown();
  fixture = nullptr;
  return 0;
}
