// The main window's search.
//
// SearchNoHit/<case>: a walk over one open database of 100,000 records in 1,000 folders for a
// text that no folder name and no field holds, beside a plain loop over the same records that
// decrypts each value of a text field and looks for the text in it (std::string_view::find).
// Case 0 is the case-sensitive search, case 1 the one that ignores case. Target: ratio <= 2.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/application/application.h"
#include "gui/controls/tree_view.h"
#include "platform/memory/secure_buffer.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/search/search_state.h"
#include "shell/search/search_tree.h"
#include "support/bench_items.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;

constexpr int kFolders = 1000;
constexpr int kRecords = 100000;
constexpr const char* kNoHit = "qzxjv";

TPwdBase* database = nullptr;
shell::TMainForm* main_form = nullptr;

// The plain loop: every text value decrypted and searched.
size_t DecryptAndCompare(std::string_view needle) {
  size_t hits = 0;
  for (TPwdItem* item : database->AllRecords().Items()) {
    auto* record = static_cast<TPwdPassword*>(item);
    TPwdFieldsList* fields = record->GetFields();
    for (int32_t i = 0; i < fields->Count(); ++i) {
      TPwdField* field = fields->GetItem(i);
      if (field->DataType() != kDataTypeString || field->Kind() == kKindModifiedBy) continue;
      const SecureBuffer value = field->GetValueText();
      if (value.view().find(needle) != std::string_view::npos) ++hits;
    }
  }
  return hits;
}

void BM_SearchNoHit(benchmark::State& state) {
  shell::TSearchState& s = shell::SearchState();
  s.SearchText = kNoHit;
  s.SearchCaseSensitive = state.range(0) == 0;
  gui::TreeNode* root = main_form->Ui().Tree->Top(0);
  bench::RunRatio(
      state, "search",
      [root] {
        if (shell::SearchTree(*main_form, root)) std::abort();
      },
      [] { benchmark::DoNotOptimize(DecryptAndCompare(kNoHit)); });
  state.counters["records"] = static_cast<double>(database->AllRecords().Count());
}
BENCHMARK(BM_SearchNoHit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  if (!bench::StartOffscreenBenchmark(line)) return 1;
  RegisterDefaultCryptAlgorithms();
  bench::BenchTempFolder folder("pelorin-bench-search-");
  bench::UseOwnSettingsFolder(folder.Path());
  gui::Application app;
  {
    std::unique_ptr<TPwdBase> base =
        bench::NewAccountsDatabase(folder.Path() + "/RJV1.dat", kFolders, kRecords);
    int n = 0;
    for (TPwdItem* item : base->AllRecords().Items()) {
      auto* record = static_cast<TPwdPassword*>(item);
      record->Edit();
      record->GetFields()->FindById(4)->SetAsText("Notes on account " + std::to_string(n++));
      record->Post();
    }
    database = base.get();
    shell::DatabaseList().push_back(std::move(base));
  }
  auto applet = std::make_unique<shell::TApplet>();
  main_form = shell::NewMainForm(*applet);
  if (!shell::FillDatabasesTree(*main_form->Ui().Tree, {})) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  applet.reset();
  shell::DatabaseList().clear();
  return 0;
}
