// Saving a database of 100,000 records with a backup copy first (rotation of five copies), as
// the Save command does, beside its peer in the same iteration: the engine's save of the same
// database plus a plain copy of a file of the same size (read and write, no temporary file and
// no flush). "ratio" is ours over the peer; the target is 1.2 or less.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "shell/databases/save_database.h"
#include "shell/program/app_globals.h"
#include "shell/program/app_options.h"
#include "support/bench_support.h"

namespace pelorin {
namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const std::string& Folder() {
  static const std::string folder = bench::MakeBenchFolder("pelorin-saving-");
  return folder;
}

// 100 folders under the root, the records spread over them, every text field filled.
std::unique_ptr<TPwdBase> BuildDatabase(int records) {
  auto db = std::make_unique<TPwdBase>();
  db->SetPassword("benchmark password");
  db->SetName("Saving benchmark");
  db->SetLogChanges(false);
  std::vector<TPwdFolder*> folders;
  for (int i = 0; i < 100; ++i) {
    auto* folder =
        static_cast<TPwdFolder*>(db->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    folder->SetName("Group " + std::to_string(i));
    folder->Post();
    folders.push_back(folder);
  }
  uint32_t seed = 12345;
  for (int n = 0; n < records; ++n) {
    TPwdFolder& folder = *folders[static_cast<size_t>(n) % folders.size()];
    auto* record =
        static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TPwdFieldsList* fields = record->GetFields();
    seed = seed * 1664525u + 1013904223u;
    const std::string s = std::to_string(n);
    fields->FindById(0)->SetAsText("Login " + s);
    fields->FindById(1)->SetAsText("person" + s + "@mail.example");
    fields->FindById(3)->SetAsText("https://site" + std::to_string(n % 311) + ".example/");
    fields->FindById(8)->SetAsText("pw-" + std::to_string(seed) + "-" + s);
    fields->FindById(4)->SetAsText(std::string(40 + seed % 200, 'n'));
    record->Post();
  }
  return db;
}

// The peer's copy: read and write in 64 KiB blocks into a new file.
void PlainCopy(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) std::abort();
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) std::abort();
    if (n == 0) break;
    if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) std::abort();
  }
  ::close(in);
  if (::close(out) != 0) std::abort();
}

void BM_SaveWithBackup(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  RegisterDefaultCryptAlgorithms();
  shell::AppOptions() = shell::TAppOptions{};
  shell::SetBackupFolder(Folder() + "/backup");
  auto db = BuildDatabase(records);
  db->SetFileName(Folder() + "/RJV1.dat");
  db->Save();
  auto peer_db = BuildDatabase(records);
  peer_db->SetFileName(Folder() + "/RJV2.dat");
  peer_db->Save();
  double ours = 0;
  double peer = 0;
  for (auto _ : state) {
    db->SetModified(true);
    const auto t0 = Clock::now();
    shell::SaveDatabase(*db, shell::BackupChoice::kWithBackup);
    const auto t1 = Clock::now();
    peer_db->Save();
    PlainCopy(peer_db->FileName(), Folder() + "/plain_copy.bin");
    const auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    peer += Seconds(t2 - t1);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours * 1e3 / n;
  state.counters["peer_ms"] = peer * 1e3 / n;
  state.counters["ratio"] = bench::Ratio(ours, peer);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(db->FileName())) / 1e6;
}

BENCHMARK(BM_SaveWithBackup)
    ->ArgName("records")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

}  // namespace
}  // namespace pelorin

BENCHMARK_MAIN();
