// Opening a database in the main window's tree.
//
// OpenDatabase: a database of 100,000 records in 420 folders (20 top folders of 20 each) opened
// with its password through OpenDatabase (the password dialog is built but not shown: the
// caller's password goes first), which reads the file, reports the opening, decides the write
// access and fills the tree with the folders; beside the engine's own Open of the same file
// followed by the same tree fill (AddFolderNodes). The database is closed and its nodes are
// removed after each run, outside the timing. Target: ratio <= 1.1.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/application/application.h"
#include "gui/controls/tree_view.h"
#include "gui/forms/form.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/open_database.h"
#include "support/bench_items.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kFoldersPerLevel = 20;
const std::string kPassword = "bench password";

using bench::NewFolder;

void WriteDatabase(const std::string& file) {
  TPwdBase base;
  base.SetFileName(file);
  base.SetPassword(kPassword);
  base.SetName("Benchmark");
  base.SetLogChanges(false);
  std::vector<TPwdFolder*> folders;
  for (int i = 0; i < kFoldersPerLevel; ++i) {
    TPwdFolder* top = NewFolder(base, "Folder " + std::to_string(i));
    folders.push_back(top);
    for (int j = 0; j < kFoldersPerLevel; ++j) {
      folders.push_back(NewFolder(*top, "Sub " + std::to_string(j)));
    }
  }
  for (int n = 0; n < kRecords; ++n) {
    bench::NewAccountRecord(*folders[static_cast<size_t>(n) % folders.size()], n);
  }
  base.Save();
  base.Close();
}

struct Fixture {
  std::string file;
  std::unique_ptr<gui::Form> form;
  gui::TreeView* tree = nullptr;
};
Fixture* fixture = nullptr;

// The tree with one closed root for the database, selected.
gui::TreeNode& Root(TPwdBase& db) {
  gui::TreeView& tree = *fixture->tree;
  tree.Clear();
  gui::TreeNode* node =
      tree.AddNode(nullptr, db.Name(), shell::kClosedDatabaseImage, shell::ItemData(&db));
  node->SetHasChildren(true);
  tree.Select(node);
  return *node;
}

void BM_OpenDatabase(benchmark::State& state) {
  TPwdBase db;
  db.SetFileName(fixture->file);
  db.LoadFromFile();
  double ours = 0;
  double direct = 0;
  size_t nodes = 0;
  for (auto _ : state) {
    Root(db);
    auto t0 = Clock::now();
    if (!shell::OpenDatabase(db, fixture->tree, true, kPassword, false, {})) std::abort();
    auto t1 = Clock::now();
    nodes = static_cast<size_t>(fixture->tree->Top(0)->ChildCount());
    fixture->tree->Clear();
    db.Close();

    gui::TreeNode& node = Root(db);
    auto t2 = Clock::now();
    db.Open(kPassword);
    if (!shell::AddFolderNodes(*fixture->tree, node, true, false, 0)) {
      shell::SetDatabaseNodeState(node, true);
    }
    auto t3 = Clock::now();
    fixture->tree->Clear();
    db.Close();
    ours += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = 1000 * ours / n;
  state.counters["direct_ms"] = 1000 * direct / n;
  state.counters["ratio"] = ours / direct;
  state.counters["top_nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  if (!bench::StartOffscreenBenchmark(line)) return 1;
  RegisterDefaultCryptAlgorithms();
  const bench::BenchTempFolder folder("pelorin-bench-");
  bench::UseOwnSettingsFolder(folder.Path());
  gui::Application app;
  Fixture f;
  f.file = folder.Path() + "/RJV1.dat";
  WriteDatabase(f.file);
  f.form = gui::NewForm(nullptr, "Bench");
  f.tree = gui::NewTreeView(*f.form);
  fixture = &f;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fixture = nullptr;
  return 0;
}
