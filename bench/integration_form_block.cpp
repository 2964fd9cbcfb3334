// The form-data block between two processes.
//
// FormBlockRoundTrip: the program writes a filled login form into the block, wakes the browser
// side (another process; a byte on a pipe stands in for the window message), which takes the form
// out of the block and so sets the loaded event, which the program waits for. Beside it, in the
// same iteration, the floor of any such exchange: the same wake-up answered by a byte on a second
// pipe. Reported: the median of each (microseconds) and their ratio. Target: the round trip under
// 1 ms median.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "integration/forms/form_data.h"
#include "integration/forms/shared_form_data.h"
#include "platform/shared_objects/named_event.h"
#include "platform/shared_objects/named_mutex.h"
#include "platform/shared_objects/shared_mapping.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;
using Clock = std::chrono::steady_clock;

constexpr char kTakeForm = 'f';
constexpr char kAnswer = 'p';
constexpr char kQuit = 'q';

void FillLoginForm(TFormData& form) {
  form.Url = "https://accounts.example.com/signin?continue=%2Fmail&lang=en";
  form.Title = "Sign in";
  form.Address = "https://accounts.example.com/";
  form.Window = 0x2a00017;
  for (const char* name : {"username", "password", "remember"}) {
    TEditFieldInfo& input = form.AddField();
    input.Name = name;
    input.Value = std::string(name) + " value";
    input.Rect = {10, 20, 210, 42};
  }
  form.GetItem(1).IsPassword = true;
}

// The browser side: waits for a wake-up and takes the form out of the block, or answers on the
// second pipe, until told to quit.
int BrowserSide(int wake, int answer) {
  std::unique_ptr<SharedMapping> mapping =
      SharedMapping::Open(kFormDataBlockName, kSharedFormDataSize);
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Open(kFormDataMutexName);
  if (mapping == nullptr || mutex == nullptr) return 2;
  TFormData taken;
  for (;;) {
    char command = 0;
    if (::read(wake, &command, 1) != 1 || command == kQuit) return 0;
    if (command == kTakeForm) {
      ReadFormDataFromShared(&taken, *mapping, *mutex);
      if (taken.Count() != 3) return 3;
    } else if (::write(answer, &kAnswer, 1) != 1) {
      return 4;
    }
  }
}

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void BM_FormBlockRoundTrip(benchmark::State& state) {
  std::unique_ptr<SharedMapping> mapping =
      SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Create(kFormDataMutexName);
  std::unique_ptr<NamedEvent> loaded =
      NamedEvent::Create(kFormDataLoadedEventName, EventReset::kManual, false);
  int wake[2];
  int answer[2];
  if (::pipe(wake) != 0 || ::pipe(answer) != 0) std::abort();
  const pid_t browser = ::fork();
  if (browser == 0) ::_exit(BrowserSide(wake[0], answer[1]));
  TFormData form;
  FillLoginForm(form);
  std::vector<double> ours;
  std::vector<double> direct;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    loaded->Reset();
    if (!WriteFormDataToShared(form, *mapping, *mutex)) std::abort();
    if (::write(wake[1], &kTakeForm, 1) != 1) std::abort();
    if (!WaitForFormTaken(*loaded, 3000)) std::abort();
    const Clock::time_point t1 = Clock::now();
    char reply = 0;
    if (::write(wake[1], &kAnswer, 1) != 1 || ::read(answer[0], &reply, 1) != 1) std::abort();
    const Clock::time_point t2 = Clock::now();
    ours.push_back(Microseconds(t1 - t0));
    direct.push_back(Microseconds(t2 - t1));
  }
  if (::write(wake[1], &kQuit, 1) != 1) std::abort();
  int status = 0;
  ::waitpid(browser, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    state.SkipWithError("the browser side failed");
  for (const int fd : {wake[0], wake[1], answer[0], answer[1]}) ::close(fd);
  const double ours_median = bench::Median(ours);
  const double direct_median = bench::Median(direct);
  state.counters["round_trip_median_us"] = ours_median;
  state.counters["pipe_median_us"] = direct_median;
  state.counters["ratio"] = bench::Ratio(ours_median, direct_median);
}
BENCHMARK(BM_FormBlockRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  if (!line.Initialize()) return 1;
  // The objects live in a runtime folder of the run's own.
  bench::BenchTempFolder folder("pelorin-bench-form-block-");
  ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
  ::unsetenv("PELORIN_OBJECT_NAMESPACE");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
