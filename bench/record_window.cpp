// The record window: building it for a record of 40 fields in 4 sections up to its first paint
// on the offscreen platform (target: median under 30 ms), and adding small files through the
// Files page's AddAttachments beside the engine's own attach of the same files, one
// TPwdFileAttach::LoadFromFile each (target: at most 1.5 times, and linear from 100 to 10,000
// files: compare the per-file times of the sizes).
#include "editors/record_window/record_window.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "editors/attachments/files_page.h"
#include "gui/application/application.h"
#include "gui/forms/form.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;
using Clock = std::chrono::steady_clock;

const char* const kPassword = "benchmark password";

std::string Folder() {
  static const std::string folder = bench::MakeBenchFolder("pelorin-bench-record-");
  return folder;
}

std::unique_ptr<TPwdBase> NewBase() {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(kPassword);
  base->Archive().SetFilesKey(kPassword, std::string(1, '\x09'));
  return base;
}

// The default fields (two sections) and more of every kind in two more sections, 40 in all,
// each with a value.
TPwdPassword& RecordOf40Fields(TPwdBase& base) {
  TPwdFieldsList& fields = *base.GetFields();
  fields.SetGroupName(2, "Contacts");
  fields.SetGroupName(3, "Notes");
  struct Kind {
    uint8_t type;
    uint8_t kind;
  };
  const Kind kinds[] = {{kDataTypeString, kKindRegular},   {kDataTypeInteger, kKindRegular},
                        {kDataTypeFloat, kKindRegular},    {kDataTypeDate, kKindRegular},
                        {kDataTypeCheckbox, kKindRegular}, {kDataTypeString, kKindMultiline},
                        {kDataTypeString, kKindUrl},       {kDataTypeString, kKindPassword}};
  for (int i = 0; fields.Count() < 40; ++i) {
    const Kind& k = kinds[static_cast<size_t>(i) % std::size(kinds)];
    TPwdField* field = fields.AddNew("Extra " + std::to_string(i), k.type, -1, k.kind);
    // Orders rise across the sections: a page shows the orders above the last one placed.
    field->SetGroup(static_cast<uint8_t>(i < 14 ? 2 : 3));
    field->SetOrder(1000 + i);
  }
  auto* record =
      static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  TPwdFieldsList& values = *record->GetFields();
  for (int32_t i = 0; i < values.Count(); ++i) {
    TPwdField& field = *values.GetItem(i);
    if (field.Kind() >= kKindCreated) continue;
    switch (field.DataType()) {
      case kDataTypeInteger:
        field.SetAsInteger(42 + i);
        break;
      case kDataTypeFloat:
        field.SetAsFloat(3.25 * i);
        break;
      case kDataTypeDate:
        field.SetAsDateTime(46000 + i);
        break;
      case kDataTypeCheckbox:
        field.SetAsBoolean(i % 2 == 0);
        break;
      default:
        field.SetAsText("value of " + field.Name());
        break;
    }
  }
  record->Post();
  return *record;
}

std::unique_ptr<RecordWindow> OpenWindow(TPwdPassword& record) {
  auto window = BuildRecordWindow(nullptr);
  window->ExistingRecord = true;
  window->CaptionBase = "Record properties";
  BuildFieldEditors(*window, record);
  return window;
}

// Build, show and paint; the window's destruction is not timed.
void BM_BuildToFirstPaint(benchmark::State& state) {
  auto base = NewBase();
  TPwdPassword& record = RecordOf40Fields(*base);
  int32_t pages = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto window = OpenWindow(record);
    window->Form->Show();
    gui::Application::Current()->ProcessMessages();
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    pages = static_cast<int32_t>(window->Editors.size());
    window->Form->Hide();
    window.reset();
    gui::Application::Current()->ProcessMessages();
  }
  state.counters["editors"] = pages;
}
BENCHMARK(BM_BuildToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

// `count` files of 1 KiB, their paths one per line.
const std::string& SmallFiles(int count, std::vector<std::string>& paths) {
  static std::string names;
  static int made = 0;
  if (made != count) {
    names.clear();
    paths.clear();
    const std::string dir = Folder() + "/files" + std::to_string(count);
    std::filesystem::create_directories(dir);
    const std::string content(1024, 'x');
    for (int i = 0; i < count; ++i) {
      const std::string path = dir + "/file" + std::to_string(i) + ".txt";
      std::ofstream(path, std::ios::binary) << content << i;
      paths.push_back(path);
      names += path + "\r\n";
    }
    made = count;
  }
  return names;
}

// In each iteration: AddAttachments into a fresh window's Files page, then the engine's attach
// of the same files into a free list; building and freeing are not timed.
void BM_AddAttachmentsRatio(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> paths;
  const std::string& names = SmallFiles(count, paths);
  double ours = 0;
  double engine = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto base = NewBase();
      auto* record =
          static_cast<TPwdPassword*>(base->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
      record->Post();
      auto window = OpenWindow(*record);
      const auto t0 = Clock::now();
      AddAttachments(*window, names);
      const auto t1 = Clock::now();
      ours += std::chrono::duration<double>(t1 - t0).count();
      if (window->PendingFiles->Count() != count) state.SkipWithError("files missing");
    }
    {
      auto base = NewBase();
      TPwdFilesList list(base.get(), nullptr);
      const auto t0 = Clock::now();
      for (const std::string& path : paths) list.AddNew(true).LoadFromFile(path);
      const auto t1 = Clock::now();
      engine += std::chrono::duration<double>(t1 - t0).count();
    }
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["page_ms"] = 1000 * ours / n;
  state.counters["engine_ms"] = 1000 * engine / n;
  state.counters["page_us_per_file"] = 1e6 * ours / n / count;
  state.counters["ratio"] = ours / engine;
}
// Iterations enough for a steady ratio on a busy machine: a few thousand files or more a size.
BENCHMARK(BM_AddAttachmentsRatio)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_AddAttachmentsRatio)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_AddAttachmentsRatio)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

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
  std::filesystem::remove_all(Folder());
  return 0;
}
