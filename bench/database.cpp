// The database object and its file: create, save and open databases of 1,000, 10,000 and
// 100,000 records (default fields, 20 folders per level, a mix of text lengths), with the time
// and the peak heap of each step.
//
// Beside each save (open) the same iteration times the peer on a body of the same size: zlib
// plus the container's cipher writing (reading) one block of that many bytes through the
// container. "ratio" is our whole save (open) over that; the target at 100,000 records is 1.3
// or less. "peak_heap_x_body" is the peak heap of the step over the uncompressed body; the
// target is under 4.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "database/crypt_algorithms.h"
#include "database/crypt_stream.h"
#include "database/fields.h"
#include "database/pwd_base.h"
#include "database/pwd_folder.h"
#include "database/pwd_items_list.h"
#include "database/pwd_password.h"
#include "database/std_memory_stream.h"

// Heap accounting for the peak: every allocation of the program passes here.
namespace {
std::atomic<int64_t> gHeapNow{0};
std::atomic<int64_t> gHeapPeak{0};

void* Allocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const int64_t now = gHeapNow += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = gHeapPeak.load();
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void Free(void* p) noexcept {
  if (p == nullptr) return;
  gHeapNow -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

namespace pelorin {
namespace {

constexpr int kFoldersPerLevel = 20;
const std::string kPassword = "benchmark password";
const std::string kCipherIds(1, '\x09');
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string BenchFolder() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "pelorin-bench-XXXXXX").string();
    if (::mkdtemp(d.data()) == nullptr) std::abort();
    return d;
  }();
  return dir;
}

TPwdFolder* NewFolder(TPwdFolder& parent, const std::string& name) {
  auto* folder =
      static_cast<TPwdFolder*>(parent.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  folder->SetName(name);
  folder->Post();
  return folder;
}

void AddRecord(TPwdFolder& folder, int n) {
  auto* record =
      static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  TPwdFieldsList* fields = record->GetFields();
  const std::string s = std::to_string(n);
  fields->FindById(0)->SetAsText("Account " + s);
  fields->FindById(1)->SetAsText("user" + s + "@example.org");
  fields->FindById(2)->SetAsText("https://service" + std::to_string(n % 97) + ".example.com/login");
  fields->FindById(3)->SetAsText("Pw!" + s + "x" + std::to_string(n * 7919 % 100000));
  if (n % 5 == 0) {
    fields->FindById(4)->SetAsText(std::string(40 + n % 200, 'n') + " note " + s);
  }
  record->Post();
}

// 20 folders per level, two levels; records spread evenly over the 420 folders.
std::unique_ptr<TPwdBase> Build(int records) {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(kPassword);
  base->SetName("Benchmark");
  std::vector<TPwdFolder*> folders;
  for (int i = 0; i < kFoldersPerLevel; ++i) {
    TPwdFolder* top = NewFolder(*base, "Folder " + std::to_string(i));
    folders.push_back(top);
    for (int k = 0; k < kFoldersPerLevel; ++k) {
      folders.push_back(NewFolder(*top, "Sub " + std::to_string(k)));
    }
  }
  for (int n = 0; n < records; ++n) AddRecord(*folders[static_cast<size_t>(n) % folders.size()], n);
  return base;
}

// The peer: one block of `bytes` bytes of record-like text through zlib and the cipher.
std::string PeerBody(int64_t bytes) {
  std::string body;
  body.reserve(static_cast<size_t>(bytes));
  int n = 0;
  while (static_cast<int64_t>(body.size()) < bytes) {
    body += "Account " + std::to_string(n) + "user" + std::to_string(n) +
            "@example.org https://service" + std::to_string(n % 97) + ".example.com/login";
    ++n;
  }
  body.resize(static_cast<size_t>(bytes));
  return body;
}

double PeerWrite(const std::string& body, TStdMemoryStream& out) {
  const auto t0 = Clock::now();
  TCryptStream c(out, kPassword, kCipherIds, true);
  c.WriteData(body.data(), static_cast<int32_t>(body.size()), false);
  c.Finish();
  return Seconds(Clock::now() - t0);
}

double PeerRead(TStdMemoryStream& in, size_t size) {
  std::string back(size, '\0');
  const auto t0 = Clock::now();
  in.SetPosition(0);
  TCryptStream c(in, kPassword, "", true);
  c.ReadData(back.data(), static_cast<int32_t>(size), false);
  return Seconds(Clock::now() - t0);
}

// The uncompressed body size as the container counts it.
int64_t CountedBody(TPwdBase& base) {
  TStdMemoryStream out;
  TCryptStream c(out, kPassword, kCipherIds, true);
  c.WriteString(base.Name(), true);
  base.SaveTree(c);
  const int64_t n = c.DataCount();
  c.Finish();
  return n;
}

void BM_Create(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    gHeapPeak = gHeapNow.load();
    const int64_t before = gHeapNow;
    auto base = Build(records);
    benchmark::DoNotOptimize(base.get());
    state.counters["peak_heap_MB"] = static_cast<double>(gHeapPeak - before) / 1e6;
  }
}

void BM_Save(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  auto base = Build(records);
  base->SetFileName(BenchFolder() + "/save" + std::to_string(records) + ".pwd");
  const int64_t body = CountedBody(*base);
  const std::string peerBody = PeerBody(body);
  double ours = 0, peer = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    gHeapPeak = gHeapNow.load();
    const int64_t before = gHeapNow;
    const auto t0 = Clock::now();
    base->Save();
    ours += Seconds(Clock::now() - t0);
    peak = std::max(peak, gHeapPeak - before);
    TStdMemoryStream out;
    peer += PeerWrite(peerBody, out);
  }
  state.counters["body_MB"] = static_cast<double>(body) / 1e6;
  state.counters["ratio"] = ours / peer;
  state.counters["peak_heap_x_body"] = static_cast<double>(peak) / static_cast<double>(body);
}

void BM_Open(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::string path = BenchFolder() + "/open" + std::to_string(records) + ".pwd";
  int64_t body = 0;
  {
    auto base = Build(records);
    base->SetFileName(path);
    base->Save();
    body = CountedBody(*base);
  }
  const std::string peerBody = PeerBody(body);
  TStdMemoryStream peerFile;
  PeerWrite(peerBody, peerFile);
  double ours = 0, peer = 0;
  int64_t peak = 0;
  TPwdBase base;
  base.SetFileName(path);
  for (auto _ : state) {
    gHeapPeak = gHeapNow.load();
    const int64_t before = gHeapNow;
    const auto t0 = Clock::now();
    base.Open(kPassword);
    ours += Seconds(Clock::now() - t0);
    peak = std::max(peak, gHeapPeak - before);
    state.PauseTiming();
    base.Close();
    state.ResumeTiming();
    peer += PeerRead(peerFile, peerBody.size());
  }
  state.counters["body_MB"] = static_cast<double>(body) / 1e6;
  state.counters["ratio"] = ours / peer;
  state.counters["peak_heap_x_body"] = static_cast<double>(peak) / static_cast<double>(body);
}

struct Setup {
  Setup() { RegisterDefaultCryptAlgorithms(); }
} setup;

BENCHMARK(BM_Create)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelorin

BENCHMARK_MAIN();
