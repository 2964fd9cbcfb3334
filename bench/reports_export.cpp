// The export of 10,000 records (ten folders of a thousand, the ten default fields, every column)
// into a ".csv" file, beside writing the same bytes to a file with plain open and write calls.
// "export" builds the text from the records and saves it safely as the export does (its pieces
// written together to a temporary file, flush, rename, folder flush), against the same bytes
// written as durably as any save must write them: the plain writes, one flush of the file to disk
// and close. "format" builds the text only (its pieces), against the plain writes and close without
// the flush.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "platform/files/safe_save.h"
#include "reports/export/export_text.h"
#include "support/bench_items.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;

constexpr int kFolders = 10;
constexpr int kRecordsPerFolder = 1000;

TPwdBase& Database() {
  static std::unique_ptr<TPwdBase> base = [] {
    RegisterDefaultCryptAlgorithms();
    auto b = std::make_unique<TPwdBase>();
    b->SetPassword("bench export");
    for (int f = 0; f < kFolders; ++f) {
      TPwdFolder* folder = bench::NewFolder(*b, "Folder " + std::to_string(f));
      for (int r = 0; r < kRecordsPerFolder; ++r) {
        bench::NewAccountRecord(*folder, f * kRecordsPerFolder + r);
      }
    }
    return b;
  }();
  return *base;
}

TExportRequest Request() {
  TExportRequest request;
  request.format = {",", true};
  request.folder_names = true;
  request.start = &Database();
  request.blocks.push_back({&Database(), nullptr});
  return request;
}

// With `flush`, the bytes are on disk when it returns (fsync before close).
void PlainWrite(const std::string& path, const std::string& text, bool flush) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  if (flush && ::fsync(fd) != 0) std::abort();
  if (::close(fd) != 0) std::abort();
}

bench::BenchTempFolder& Folder() {
  static bench::BenchTempFolder folder("pelorin-bench-export-");
  return folder;
}

void BM_ExportTenThousandRecords(benchmark::State& state) {
  const TExportRequest request = Request();
  const std::string ours = Folder().Path() + "/ours.csv";
  const std::string direct = Folder().Path() + "/direct.csv";
  const std::string bytes(BuildExportText(request));
  bench::RunRatio(
      state, "export",
      [&] {
        const TExportPieces pieces = BuildExportPieces(request);
        SaveFileSafely(ours, [&pieces](int fd, const std::string& path) {
          WriteExportPieces(fd, path, pieces);
        });
      },
      [&] { PlainWrite(direct, bytes, true); });
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ExportTenThousandRecords)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FormatTenThousandRecords(benchmark::State& state) {
  const TExportRequest request = Request();
  const std::string direct = Folder().Path() + "/direct.csv";
  const std::string bytes(BuildExportText(request));
  bench::RunRatio(
      state, "format", [&] { benchmark::DoNotOptimize(BuildExportPieces(request).size()); },
      [&] { PlainWrite(direct, bytes, false); });
}
BENCHMARK(BM_FormatTenThousandRecords)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  line.AddDefault("--benchmark_repetitions=5");
  line.AddDefault("--benchmark_report_aggregates_only=true");
  if (!line.Initialize()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
