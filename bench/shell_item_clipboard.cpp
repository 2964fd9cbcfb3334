// The item clipboard and deleting records of the main window.
//
// Paste/N: "Paste" of N copied records from a folder of one database into a folder of another
// (the command finds each record by GUID, copies it and selects the pasted rows), beside the
// engine's own CopyTo of the same records into a fresh folder, in the same run. Target: linear
// in N and ratio <= 1.5.
//
// Delete/N: deleting N selected records of a folder with the command (question answered Yes,
// rights checked per record, the list brought up to date), beside the engine's own deletion of
// the same records. Target: linear in N and ratio <= 1.5. The question box costs the same few
// milliseconds at any N: the same box, answered the same way, is timed on its own in each
// iteration, and the command's time without it is reported beside the whole (box_ms,
// delete_without_box_ms, ratio_without_box).
#include <benchmark/benchmark.h>
#include <stdlib.h>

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
#include "database/users/pwd_users.h"
#include "gui/application/application.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "shell/commands/database_folder/delete_records.h"
#include "shell/commands/item_clipboard/item_clipboard.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

// Databases that are not shared: nothing is locked or saved by the commands.
class LocalWorkspace : public shell::TreeWorkspace {
 public:
  shell::TreeItemRef ItemOfNode(gui::TreeNode&) override { return {}; }
  bool ReloadIfChangedByOthers(TPwdBase&) override { return false; }
  bool LockDatabase(TPwdBase&, int, bool) override { return true; }
  void UnlockDatabase(TPwdBase&) override {}
  void SaveIfModified(TPwdBase&) override {}
  void CloseDatabaseAndRefresh(TPwdBase&) override {}
  void RemoveDatabase(TPwdBase&) override {}
  void ClearRecordList() override {}
};

struct Window {
  std::unique_ptr<shell::TApplet> applet = std::make_unique<shell::TApplet>();
  shell::TMainForm* mf = shell::NewMainForm(*applet);
  LocalWorkspace workspace;
};
Window* window = nullptr;

TPwdBase& NewDatabase(const std::string& name) {
  auto db = std::make_unique<TPwdBase>();
  db->SetPassword("bench password");
  db->Login(db->Users().GetItem(0)->Guid());
  db->SetName(name);
  TPwdBase& raw = *db;
  shell::DatabaseList().push_back(std::move(db));
  return raw;
}

TPwdFolder& NewFolder(TPwdFolder& parent, const std::string& name) {
  auto* folder =
      static_cast<TPwdFolder*>(parent.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  folder->SetName(name);
  folder->Post();
  return *folder;
}

void AddRecords(TPwdFolder& folder, int count) {
  TPwdBase& db = *folder.GetBase();
  db.BeginUpdate();
  for (int i = 0; i < count; ++i) {
    auto* record =
        static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    record->GetFields()->FindById(0)->SetAsText("Record " + std::to_string(i));
    record->GetFields()->FindById(1)->SetAsText("user" + std::to_string(i));
    record->Post();
  }
  db.EndUpdate();
}

void FreeDatabases() { shell::DatabaseList().clear(); }

void ShowTree() {
  window->mf->Ui().RecordList->SetTag(0);
  (void)shell::FillDatabasesTree(*window->mf->Ui().Tree, {});
}

void SelectFolder(TPwdFolder& folder) {
  gui::TreeView& tree = *window->mf->Ui().Tree;
  tree.Select(shell::FindTreeNode(tree, &folder));
  shell::ShowFolderContents(*window->mf, false);
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void Report(benchmark::State& state, const char* name, double ours, double direct) {
  const double n = static_cast<double>(state.iterations());
  state.counters[std::string(name) + "_ms"] = 1000 * ours / n;
  state.counters["direct_ms"] = 1000 * direct / n;
  state.counters["ratio"] = ours / direct;
  state.counters["records"] = static_cast<double>(state.range(0));
}

// The delete's question box alone: the same text and buttons, answered Yes by the script.
double TimeQuestionBox(int count) {
  gui::QueueModalResult(IDYES);
  const auto t0 = Clock::now();
  const int answer = MsgBox("Do you want to delete " + std::to_string(count) + " records ?",
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  const double seconds = Seconds(t0);
  if (answer != IDYES) std::abort();
  return seconds;
}

void BM_Paste(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TPwdBase& source = NewDatabase("Source");
  TPwdFolder& from = NewFolder(source, "From");
  AddRecords(from, count);
  std::vector<TPwdItem*> records(from.GetItems()->Items().begin(), from.GetItems()->Items().end());
  std::vector<TGuid> guids;
  for (TPwdItem* record : records) guids.push_back(record->Guid());
  double ours = 0;
  double direct = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TPwdBase& target = NewDatabase("Target");
    TPwdFolder& to = NewFolder(target, "To");
    TPwdFolder& to_direct = NewFolder(target, "Direct");
    ShowTree();
    SelectFolder(to);
    shell::ItemClipboard() = shell::TItemClipboard{source.Guid(), guids, false};
    state.ResumeTiming();

    auto t0 = Clock::now();
    shell::PasteItems(*window->mf, window->workspace);
    ours += Seconds(t0);
    auto t1 = Clock::now();
    for (TPwdItem* record : records) record->CopyTo(to_direct);
    direct += Seconds(t1);

    state.PauseTiming();
    if (to.GetItems()->Count() != count || to_direct.GetItems()->Count() != count) std::abort();
    window->mf->Ui().RecordList->SetTag(0);
    window->mf->Ui().Tree->Clear();
    shell::DatabaseList().pop_back();
    state.ResumeTiming();
  }
  Report(state, "paste", ours, direct);
  window->mf->Ui().Tree->Clear();
  FreeDatabases();
}
BENCHMARK(BM_Paste)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Delete(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double ours = 0;
  double direct = 0;
  double box = 0;
  for (auto _ : state) {
    state.PauseTiming();
    box += TimeQuestionBox(count);
    TPwdBase& db = NewDatabase("Records");
    TPwdFolder& folder = NewFolder(db, "Mail");
    TPwdFolder& other = NewFolder(db, "Direct");
    AddRecords(folder, count);
    AddRecords(other, count);
    std::vector<TPwdItem*> direct_records(other.GetItems()->Items().begin(),
                                          other.GetItems()->Items().end());
    ShowTree();
    SelectFolder(folder);
    window->mf->Ui().RecordList->SelectAll();
    gui::QueueModalResult(IDYES);
    state.ResumeTiming();

    auto t0 = Clock::now();
    shell::DeleteSelectedRecords(*window->mf, window->workspace);
    ours += Seconds(t0);
    // The same state as the command's: the folder's records are the collected ones.
    state.PauseTiming();
    db.CollectRecords([&other](TPwdPassword& record) { return record.GetParent() == &other; });
    state.ResumeTiming();
    auto t1 = Clock::now();
    for (TPwdItem* record : direct_records) record->Destroy();
    direct += Seconds(t1);

    state.PauseTiming();
    if (folder.GetItems()->Count() != 0 || other.GetItems()->Count() != 0) std::abort();
    window->mf->Ui().RecordList->SetTag(0);
    window->mf->Ui().Tree->Clear();
    FreeDatabases();
    state.ResumeTiming();
  }
  Report(state, "delete", ours, direct);
  const double n = static_cast<double>(state.iterations());
  state.counters["box_ms"] = 1000 * box / n;
  state.counters["delete_without_box_ms"] = 1000 * (ours - box) / n;
  state.counters["ratio_without_box"] = (ours - box) / direct;
}
BENCHMARK(BM_Delete)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  bench::CommandLine line(argc, argv);
  if (!line.Initialize()) return 1;
  const std::string root = bench::MakeBenchFolder("pelorin-bench-clipboard");
  for (const char* name : {"PELORIN_CONFIG_DIR", "PELORIN_SYSTEM_DIR", "XDG_DATA_HOME", "HOME"}) {
    ::setenv(name, root.c_str(), 1);
  }
  RegisterDefaultCryptAlgorithms();
  gui::Application app;
  {
    Window w;
    window = &w;
    benchmark::RunSpecifiedBenchmarks();
    window = nullptr;
    w.mf->Ui().Tree->Clear();
    FreeDatabases();
  }
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
