// The main window's command states.
//
// UpdateActionsUnchanged: one run of UpdateActions on the main window when nothing changed
// since the last one (it runs whenever the message loop goes idle): an open database with a
// folder of 1,000 records selected in the tree, one record selected in the list, three
// field-copy actions shown, 20 other databases known. Beside it (direct_ms), one idle pass of
// the GUI's own loop with nothing to do. Target: under 20 us per call (updates_ms < 0.020).
//
// Gather and Compute: the two halves of the same call, reading the inputs and evaluating the
// rules.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/application/application.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/menus_keys/action.h"
#include "shell/actions/action_states.h"
#include "shell/actions/gather_action_inputs.h"
#include "shell/actions/update_actions.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;

shell::TMainForm* main_form = nullptr;

// The window in the state described above.
class WindowFixture {
 public:
  WindowFixture() {
    shell::InstallMainFormHandlers();
    applet_ = std::make_unique<shell::TApplet>();
    main_form = shell::NewMainForm(*applet_);
    // The window's deferred start (the scan of the database folders) runs before the window is
    // filled here.
    gui::Application::Current()->ProcessMessages();
    for (int i = 0; i < 20; ++i) {
      shell::DatabaseList().push_back(std::make_unique<TPwdBase>());
    }
    auto owned = std::make_unique<TPwdBase>();
    TPwdBase& db = *owned;
    db.SetPassword("bench password");
    db.SetName("Work");
    shell::DatabaseList().push_back(std::move(owned));
    auto* folder = static_cast<TPwdFolder*>(db.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    folder->SetName("Mail");
    folder->Post();
    for (int i = 0; i < 1000; ++i) {
      auto* record =
          static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
      record->GetFields()->FindById(0)->SetAsText("Record " + std::to_string(i));
      record->Post();
    }
    gui::TreeView& tree = *main_form->Ui().Tree;
    gui::TreeNode* root =
        tree.AddNode(nullptr, "Work", shell::kOpenDatabaseImage, shell::ItemData(&db));
    gui::TreeNode* node = tree.AddNode(root, "Mail", shell::kFolderImage, shell::ItemData(folder));
    tree.Select(node);
    shell::ShowFolderRecords(folder, *main_form->Ui().RecordList);
    main_form->Ui().RecordList->SetSelected(3, true);
    TPwdFieldsList& fields = *folder->GetFields();
    const char* names[] = {"User name", "Password", "URL"};
    for (int i = 0; i < 3; ++i) {
      gui::Action* action = main_form->Ui().actCopyField[static_cast<size_t>(i)];
      action->SetCaption(std::string("Copy ") + names[i] + " to clipboard");
      action->SetTag(fields.FindByName(names[i])->Index());
      action->SetVisible(true);
    }
    shell::Handlers().CopyField = [](shell::TMainForm&, int) {};
    shell::UpdateActions(*main_form);
  }
  ~WindowFixture() {
    main_form->Ui().RecordList->SetTag(0);
    main_form->Ui().Tree->Clear();
    main_form = nullptr;
    applet_.reset();
    shell::DatabaseList().clear();
  }

 private:
  std::unique_ptr<shell::TApplet> applet_;
};

void BM_UpdateActionsUnchanged(benchmark::State& state) {
  bench::RunRatio(
      state, "updates", [] { shell::UpdateActions(*main_form); },
      [] { gui::Application::Current()->ProcessMessages(); });
}
BENCHMARK(BM_UpdateActionsUnchanged)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_GatherInputs(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(shell::GatherActionInputs(*main_form));
  }
}
BENCHMARK(BM_GatherInputs)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_ComputeStates(benchmark::State& state) {
  const shell::ActionInputs inputs = shell::GatherActionInputs(*main_form);
  for (auto _ : state) {
    benchmark::DoNotOptimize(shell::ComputeActionStates(inputs));
  }
}
BENCHMARK(BM_ComputeStates)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  if (!bench::StartOffscreenBenchmark(line)) return 1;
  RegisterDefaultCryptAlgorithms();
  // The settings of the run stay in a folder of its own.
  bench::BenchTempFolder settings("pelorin-bench-actions-");
  bench::UseOwnSettingsFolder(settings.Path());
  gui::Application app;
  {
    WindowFixture window;
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
