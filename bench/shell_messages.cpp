// The main window's message handling when a message asks nothing of it (mouse moves, key
// strokes, paints: most of what a window sees).
//
// HandlerIdle: the main window's message entry as the program installs it (the clipboard's and
// the main window's messages in front of the databases view's start), for a message none of
// them takes, beside a bare handler that returns "not handled" at once. Counters per event.
// Target: under 1 us per event.
//
// DispatchIdle: the same message dispatched to the main window's form (the application's hook,
// the form's message event with that entry, the form's own handling) beside its dispatch to a
// form without a message event.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

#include "gui/application/application.h"
#include "gui/application/messages.h"
#include "gui/forms/form.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;

constexpr int kEventsPerIteration = 1000;

shell::TMainForm* main_form = nullptr;

void AddPerEvent(benchmark::State& state) {
  state.counters["ns_per_event"] = state.counters["ours_ms"] * 1e6 / kEventsPerIteration;
  state.counters["peer_ns_per_event"] = state.counters["direct_ms"] * 1e6 / kEventsPerIteration;
}

void BM_HandlerIdle(benchmark::State& state) {
  shell::TMainForm& mf = *main_form;
  const auto& handler = shell::Handlers().MainFormMessage;
  const std::function<bool(shell::TMainForm&, gui::Message&)> bare =
      [](shell::TMainForm&, gui::Message&) { return false; };
  gui::Message message{mf.Ui().Form, gui::WM_MOUSEMOVE, 0, 0x00400040, 0};
  bench::RunRatio(
      state, "ours",
      [&] {
        for (int i = 0; i < kEventsPerIteration; ++i) {
          benchmark::DoNotOptimize(handler(mf, message));
        }
      },
      [&] {
        for (int i = 0; i < kEventsPerIteration; ++i) {
          benchmark::DoNotOptimize(bare(mf, message));
        }
      });
  AddPerEvent(state);
}
BENCHMARK(BM_HandlerIdle)->MinTime(1.0);

void BM_DispatchIdle(benchmark::State& state) {
  gui::Form& form = *main_form->Ui().Form;
  std::unique_ptr<gui::Form> plain = gui::NewForm(nullptr, "plain");
  gui::Message message{&form, gui::WM_MOUSEMOVE, 0, 0x00400040, 0};
  gui::Message plain_message{plain.get(), gui::WM_MOUSEMOVE, 0, 0x00400040, 0};
  bench::RunRatio(
      state, "ours",
      [&] {
        for (int i = 0; i < kEventsPerIteration; ++i) form.DispatchMessage(message);
      },
      [&] {
        for (int i = 0; i < kEventsPerIteration; ++i) plain->DispatchMessage(plain_message);
      });
  AddPerEvent(state);
}
BENCHMARK(BM_DispatchIdle)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  bench::BenchTempFolder folder("pelorin-bench-messages-");
  for (const char* name : {"PELORIN_CONFIG_DIR", "PELORIN_SYSTEM_DIR", "XDG_DATA_HOME", "HOME"}) {
    ::setenv(name, folder.Path().c_str(), 1);
  }
  bench::CommandLine command_line(argc, argv);
  if (!command_line.Initialize()) return 1;
  gui::Application app;
  shell::InstallMainFormHandlers();
  auto applet = std::make_unique<shell::TApplet>();
  main_form = shell::NewMainForm(*applet);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  main_form = nullptr;
  applet.reset();
  return 0;
}
