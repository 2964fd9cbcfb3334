// The database object and its file: create, save and open databases of 1,000, 10,000 and
// 100,000 records (every default field filled as a user does, 420 folders as 20 x 20 under the
// root), with the change log off and on, with the time and the peak heap of each step.
//
// Beside each save (open) the same iteration times the peer on the same body: zlib plus the
// container's cipher writing (reading) the uncompressed body of the saved file, its plain
// section and its encrypted part, as one value each. "ratio" is our whole save (open) over
// that; the target is 1.3 or less. The peer's write goes through the container's writer with
// its workers off (zlib's deflate on one thread). The peer's read is written from zlib's
// streaming inflate and the cipher called directly, on one thread: the naive floor of any
// reader, whatever inflater our reader uses (ours inflates the encrypted part whole with
// libdeflate, streaming it through zlib only where that does not work). Ours uses worker
// threads for a large body's save (deflating behind the writer, in pieces on a few threads) and
// protects a large body's values on a few threads as it reads them. "peer_ms" is the peer's
// time of an open. Each open runs for at least a second of timed work
// (several iterations even at 100,000 records), so that its ratio on a busy machine is not the
// chance of one iteration. "body_MB" is that body (change log,
// users and field lists included); "peak_heap_x_body" is the peak heap of the step over it,
// the target is under 4.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "crypto/secure_wipe.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/cipher_buffer_stream.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "database/streams/zlib_wiping_memory.h"
#include "support/bench_items.h"
#include "support/bench_support.h"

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

// The program's folder, removed at its end.
std::string BenchFolder() {
  static const bench::BenchTempFolder dir("pelorin-bench-");
  return dir.Path();
}

using bench::NewFolder;

// The same sequence of pseudo-random numbers in every run, so every run saves the same records.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  int Between(int low, int high) {
    return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1));
  }

 private:
  uint32_t state_;
};

std::string PasswordText(Lcg& random) {
  static const std::string kChars =
      "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#$%&*+-=?@_";
  std::string password(static_cast<size_t>(random.Between(12, 32)), ' ');
  for (char& c : password) c = kChars[random.Next() % kChars.size()];
  return password;
}

std::string NotesText(Lcg& random) {
  static const char* const kWords[] = {
      "account", "shared", "with", "the",    "family", "renewed", "every", "year", "card", "ends",
      "support", "number", "call", "before", "noon",   "backup",  "codes", "kept", "in",   "safe"};
  const size_t length = static_cast<size_t>(random.Between(20, 400));
  std::string notes;
  while (notes.size() < length) {
    if (!notes.empty()) notes += random.Next() % 9 == 0 ? "\r\n" : " ";
    notes += kWords[random.Next() % std::size(kWords)];
  }
  notes.resize(length);
  return notes;
}

// Every default field of a record in its place, as a user fills them: title, user name,
// account, URL, a password of 12 to 32 characters and notes of 20 to 400 characters.
void AddRecord(TPwdFolder& folder, int n) {
  auto* record =
      static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  TPwdFieldsList* fields = record->GetFields();
  Lcg random(static_cast<uint32_t>(n));
  const std::string s = std::to_string(n);
  const std::string service = "service" + std::to_string(n % 97);
  fields->FindById(0)->SetAsText("Account at " + service + " " + s);
  fields->FindById(1)->SetAsText("user" + s + "@example.org");
  fields->FindById(2)->SetAsText("C-" + std::to_string(100000 + random.Next() % 900000));
  fields->FindById(3)->SetAsText("https://" + service + ".example.com/login");
  fields->FindById(8)->SetAsText(PasswordText(random));
  fields->FindById(4)->SetAsText(NotesText(random));
  record->Post();
}

// The change log records every change of a database that logs them: a bench runs each size
// with the log off (the records alone) and on (every field's first value logged too).
enum class ChangeLog { kOff = 0, kOn = 1 };

// 20 folders per level, two levels (420 folders and the root); records spread evenly.
std::unique_ptr<TPwdBase> Build(int records, ChangeLog log) {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(kPassword);
  base->SetName("Benchmark");
  base->SetLogChanges(log == ChangeLog::kOn);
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

ChangeLog LogOf(const benchmark::State& state) { return static_cast<ChangeLog>(state.range(1)); }

// The body of a saved database file as the container holds it uncompressed: the plain section
// and the encrypted part. The file is a 30-byte header, then the container: the cipher ids,
// the plain size, the plain section's zlib stream, the count of the encrypted part and the
// encrypted part.
struct Body {
  std::string plain;
  std::string encrypted;
  int64_t Size() const { return static_cast<int64_t>(plain.size() + encrypted.size()); }
};

uint32_t U32At(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) std::abort();
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

Body ReadBodyOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr size_t kHeader = 30;
  if (file.size() < kHeader + 1) std::abort();
  size_t at = kHeader + 1 + static_cast<uint8_t>(file[kHeader]);
  Body body;
  body.plain.resize(U32At(file, at));
  at += 4;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at));
  z.avail_in = static_cast<uInt>(file.size() - at);
  z.next_out = reinterpret_cast<Bytef*>(body.plain.data());
  z.avail_out = static_cast<uInt>(body.plain.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  at += z.total_in;
  inflateEnd(&z);
  body.encrypted.resize(U32At(file, at));

  TStdMemoryStream container;
  container.WriteBuffer(file.data() + kHeader, file.size() - kHeader);
  container.SetPosition(0);
  TCryptStream c(container, kPassword, "", true);
  c.ReadData(body.plain.data(), static_cast<int32_t>(body.plain.size()), true);
  c.ReadData(body.encrypted.data(), static_cast<int32_t>(body.encrypted.size()), false);
  return body;
}

// The peer: the same body through zlib and the cipher as one plain and one encrypted value,
// the least that any writer or reader of that body must do, all of it on one thread.
double PeerWrite(const Body& body, TStdMemoryStream& out) {
  const auto t0 = Clock::now();
  {
    TCryptStream c(out, kPassword, kCipherIds, true);
    c.SetUseWorkers(false);
    c.WriteData(body.plain.data(), static_cast<int32_t>(body.plain.size()), true);
    c.WriteData(body.encrypted.data(), static_cast<int32_t>(body.encrypted.size()), false);
    c.Finish();
  }
  return Seconds(Clock::now() - t0);
}

// The peer's read of the container, written from zlib's streaming inflate and the cipher
// called directly (not through the container's reader, whose inflate is ours to change): the
// cipher ids, the plain section inflated at once, then the encrypted part decrypted piece by
// piece (the first block by its stated length, unscrambled) and each piece handed to zlib's
// inflate, which writes straight into the values' buffers; all on one thread. Like ours, it
// wipes what it decrypted and the memory zlib used for it.
void PeerInflate(const TStdMemoryStream& in, std::string& plain, std::string& encrypted) {
  const std::span<const uint8_t> file = in.Bytes();
  const auto u32 = [&](size_t at) {
    if (at + 4 > file.size()) std::abort();
    uint32_t value;
    std::memcpy(&value, file.data() + at, 4);
    return value;
  };
  size_t at = 0;
  const size_t stages = file[at++];
  // Reading, the stage of the last id comes first (it lies next to the file).
  std::vector<std::unique_ptr<TDCP_cipher>> cascade;
  for (size_t i = stages; i-- > 0;) {
    cascade.push_back(FindCryptAlgorithm(file[at + i]).CipherClass->Create());
    TCryptStream::InitCipher(*cascade.back(), kPassword);
  }
  at += stages;
  if (u32(at) != plain.size()) std::abort();
  at += 4;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(file.data() + at);
  z.avail_in = static_cast<uInt>(file.size() - at);
  z.next_out = reinterpret_cast<Bytef*>(plain.data());
  z.avail_out = static_cast<uInt>(plain.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  at += z.total_in;
  inflateEnd(&z);
  if (u32(at) != encrypted.size()) std::abort();
  size_t piece = u32(at + 4) ^ TCipherBufferStream::kLengthMask;
  at += 8;

  z = z_stream{};
  z.zalloc = ZlibWipingAlloc;
  z.zfree = ZlibWipingFree;
  if (inflateInit(&z) != Z_OK) std::abort();
  z.next_out = reinterpret_cast<Bytef*>(encrypted.data());
  z.avail_out = static_cast<uInt>(encrypted.size());
  std::array<uint8_t, 65536> scratch;
  bool first = true;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    piece = std::min(piece, file.size() - at);
    if (piece == 0) std::abort();
    std::memcpy(scratch.data(), file.data() + at, piece);
    at += piece;
    for (const auto& stage : cascade) stage->Decrypt(scratch.data(), scratch.data(), piece);
    if (first) TCipherBufferStream::Scramble(scratch.data(), piece);
    first = false;
    z.next_in = scratch.data();
    z.avail_in = static_cast<uInt>(piece);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) std::abort();
    piece = scratch.size();
  }
  if (z.avail_out != 0) std::abort();
  inflateEnd(&z);
  SecureZero(scratch.data(), scratch.size());
}

// The timed peer read: the values' buffers are made before the timing, and wiped inside it,
// as ours wipes what it decompressed.
double PeerRead(const TStdMemoryStream& in, const Body& body) {
  std::string plain(body.plain.size(), '\0');
  std::string encrypted(body.encrypted.size(), '\0');
  const auto t0 = Clock::now();
  PeerInflate(in, plain, encrypted);
  SecureZero(encrypted.data(), encrypted.size());
  return Seconds(Clock::now() - t0);
}

// Once before the timing: the peer reads the very body that ours does.
void CheckPeerRead(const TStdMemoryStream& in, const Body& body) {
  std::string plain(body.plain.size(), '\0');
  std::string encrypted(body.encrypted.size(), '\0');
  PeerInflate(in, plain, encrypted);
  if (plain != body.plain || encrypted != body.encrypted) std::abort();
}

void BM_Create(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    gHeapPeak = gHeapNow.load();
    const int64_t before = gHeapNow;
    auto base = Build(records, LogOf(state));
    benchmark::DoNotOptimize(base.get());
    state.counters["peak_heap_MB"] = static_cast<double>(gHeapPeak - before) / 1e6;
  }
}

void BM_Save(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  auto base = Build(records, LogOf(state));
  const std::string path = BenchFolder() + "/save" + std::to_string(records) + "-" +
                           std::to_string(state.range(1)) + ".pwd";
  base->SetFileName(path);
  base->Save();
  const Body body = ReadBodyOf(path);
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
    peer += PeerWrite(body, out);
  }
  state.counters["body_MB"] = static_cast<double>(body.Size()) / 1e6;
  state.counters["ours_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / peer;
  state.counters["peak_heap_x_body"] = static_cast<double>(peak) / static_cast<double>(body.Size());
}

void BM_Open(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::string path = BenchFolder() + "/open" + std::to_string(records) + "-" +
                           std::to_string(state.range(1)) + ".pwd";
  {
    auto base = Build(records, LogOf(state));
    base->SetFileName(path);
    base->Save();
  }
  const Body body = ReadBodyOf(path);
  TStdMemoryStream peerFile;
  PeerWrite(body, peerFile);
  CheckPeerRead(peerFile, body);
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
    peer += PeerRead(peerFile, body);
  }
  state.counters["body_MB"] = static_cast<double>(body.Size()) / 1e6;
  state.counters["ours_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
  state.counters["peer_ms"] = peer * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / peer;
  state.counters["peak_heap_x_body"] = static_cast<double>(peak) / static_cast<double>(body.Size());
}

// A closed database as the database list holds it: the file's plain part before the tree read
// without the password, then closed. "kept_KB" is the heap the closed object still holds,
// "peak_x_file" the peak heap of the read over the file's size (targets: a closed database
// costs the idle program under 1 MiB, whatever the size of its file).
void BM_ListClosed(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::string path = BenchFolder() + "/open" + std::to_string(records) + "-" +
                           std::to_string(state.range(1)) + ".pwd";
  if (!std::filesystem::exists(path)) {
    auto base = Build(records, LogOf(state));
    base->SetFileName(path);
    base->Save();
  }
  const double file = static_cast<double>(std::filesystem::file_size(path));
  int64_t kept = 0, peak = 0;
  for (auto _ : state) {
    gHeapPeak = gHeapNow.load();
    const int64_t before = gHeapNow;
    auto closed = std::make_unique<TPwdBase>();
    closed->SetFileName(path);
    closed->SetReadsPlainTree(false);
    closed->Open({});
    closed->Close();
    kept = gHeapNow - before;
    peak = std::max(peak, gHeapPeak - before);
    benchmark::DoNotOptimize(closed.get());
  }
  state.counters["file_MB"] = file / 1e6;
  state.counters["plain_MB"] = static_cast<double>(ReadBodyOf(path).plain.size()) / 1e6;
  state.counters["kept_KB"] = static_cast<double>(kept) / 1e3;
  state.counters["peak_x_file"] = static_cast<double>(peak) / file;
}

struct Setup {
  Setup() { RegisterDefaultCryptAlgorithms(); }
} setup;

// Arguments: records, change log (0 off, 1 on).
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"records", "log"});
  b->ArgsProduct({{1000, 10000, 100000}, {0, 1}});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Create)->Apply(Sizes);
BENCHMARK(BM_Save)->Apply(Sizes);
BENCHMARK(BM_Open)->Apply(Sizes)->MinTime(1.0);
BENCHMARK(BM_ListClosed)->Apply(Sizes);

}  // namespace
}  // namespace pelorin

BENCHMARK_MAIN();
