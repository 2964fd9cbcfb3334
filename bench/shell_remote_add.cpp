// The "add" command of a second instance, end to end: a sender connects to the first instance's
// socket and hands over its block; the first instance reads it on its GUI thread, finds the
// database, makes the record through EditRecord without showing the record window (the window is
// built for the values all the same), saves the database file and answers. Target: median under
// 50 ms over 100 commands. Beside it, the engine's own work for the same record (add it, set the
// title, post, save the file) as `engine_ms`, and the ratio of the two.
//
// MessageHookIdle: the hook on a message it has nothing to do for (a timer message) and on user
// input (a mouse move: the activity stamp), per message. Target: under 1 microsecond.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "editors/record_editor_services.h"
#include "gui/application/application.h"
#include "gui/services/service_registry.h"
#include "platform/instance/program_instance.h"
#include "platform/settings/database_locations.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/edit_record.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/main_form.h"
#include "shell/messages/app_message_hook.h"
#include "shell/startup/instance_service.h"
#include "shell/timer/main_timer.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "benchmark password";
constexpr int kCommands = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string WriteDatabase(const std::string& path, const std::string& name) {
  TPwdBase base;
  base.SetFileName(path);
  base.SetPassword(kPassword);
  base.SetName(name);
  base.Save();
  base.Close();
  return path;
}

void BM_RemoteAddEndToEnd(benchmark::State& state) {
  bench::BenchTempFolder folder("pelorin-bench-add-");
  const std::string bases = folder.Path() + "/bases";
  std::filesystem::create_directories(bases);
  ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
  DatabaseFolders() = {DatabaseFolder{bases, false}};
  WriteDatabase(bases + "/RJV1.dat", "Alpha");
  const std::string engine_file = WriteDatabase(folder.Path() + "/engine.dat", "Engine");
  static_cast<void>(shell::RefreshDatabases({}));
  shell::DatabaseList().front()->Open(kPassword);

  RecordEditorServices editors;
  gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &editors);
  shell::RecordEditingWorkspace ws = shell::CurrentRecordEditingWorkspace();
  ws.SaveWithBackup = [](TPwdBase& db) { db.Save(); };
  shell::RecordEditingScope scope(std::move(ws));
  gui::Application& app = *gui::Application::Current();
  auto previous = app.SetMessageHook(
      [](gui::Message& message) { return shell::AppMessageHook(nullptr, message); });
  auto service = shell::InstanceService::Start();
  if (!service) {
    state.SkipWithError("the instance socket is taken");
    return;
  }
  const std::string socket = shell::AppInstanceSocketPath();

  TPwdBase engine;
  engine.SetFileName(engine_file);
  engine.Open(kPassword);

  std::vector<double> ours, theirs;
  int n = 0;
  for (auto _ : state) {
    const std::string block = std::string("DbName=Alpha\r\nsilent") + '\0' + "Title=\"record " +
                              std::to_string(n) + "\",User name=bench,URL=http://example.org/" +
                              '\0';
    std::atomic<bool> done{false};
    int64_t reply = -1;
    const auto start = Clock::now();
    std::thread sender([&] {
      const auto link = InstanceLink::Find(socket);
      if (link) reply = link->SendCopyData(shell::app_message::kAddData, block).value_or(-2);
      done = true;
    });
    while (!done) app.ProcessMessages();
    sender.join();
    const double ms = Ms(Clock::now() - start);
    if (reply != 1) {
      state.SkipWithError("the add was not stored");
      break;
    }
    // The engine alone: the same record and the same save.
    const auto engine_start = Clock::now();
    auto* record =
        static_cast<TPwdPassword*>(engine.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    record->GetFields()->FindById(0)->SetAsText("record " + std::to_string(n));
    record->GetFields()->FindById(1)->SetAsText("bench");
    record->GetFields()->FindById(3)->SetAsText("http://example.org/");
    record->Post();
    engine.Save();
    const double engine_ms = Ms(Clock::now() - engine_start);
    state.SetIterationTime(ms / 1000.0);
    ours.push_back(ms);
    theirs.push_back(engine_ms);
    ++n;
  }
  state.counters["median_ms"] = bench::Median(ours);
  state.counters["engine_ms"] = bench::Median(theirs);
  state.counters["ratio"] =
      bench::Median(theirs) > 0 ? bench::Median(ours) / bench::Median(theirs) : 0;
  engine.Close();
  service.reset();
  app.SetMessageHook(previous);
  shell::FreeDiscovery();
  DatabaseFolders().clear();
}
BENCHMARK(BM_RemoteAddEndToEnd)
    ->Iterations(kCommands)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_MessageHookIdle(benchmark::State& state) {
  shell::TMainForm mf;
  const uint32_t msg = state.range(0) == 0 ? 0x0113 : 0x0200;  // WM_TIMER, WM_MOUSEMOVE
  for (auto _ : state) {
    gui::Message message{nullptr, msg, 0, 0, 0};
    benchmark::DoNotOptimize(shell::AppMessageHook(&mf, message));
  }
  benchmark::DoNotOptimize(shell::MainTimerState().FInactiveStart);
}
BENCHMARK(BM_MessageHookIdle)->ArgName("input")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  pelorin::bench::CommandLine line(argc, argv);
  if (!pelorin::bench::StartOffscreenBenchmark(line,
                                               pelorin::bench::Repetitions::kLibraryDefault)) {
    return 1;
  }
  RegisterDefaultCryptAlgorithms();
  pelorin::gui::Application app;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
