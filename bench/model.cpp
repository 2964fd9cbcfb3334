// The item tree, field lists and records: building, writing and reading a database of 10,000
// records in 1,000 folders with the default fields, through the container; sorting records;
// merging two copies of a database that both changed.
//
// Besides records per second, the *Shares benchmarks time, in the same iteration as a full
// write (read), the work of the peers on the same data: zlib deflating (inflating) the tree's
// values, the container's cipher (Rijndael CBC) over the compressed bytes, and the in-memory
// protection of the record values (Blowfish CFB-8, one run per value). What remains is our own
// serialisation: walking the tree, laying out values and the container's plumbing.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "crypto/rijndael.h"
#include "database/changes/change_log.h"
#include "database/changes/undo_list.h"
#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/protected_string.h"
#include "database/streams/std_memory_stream.h"
#include "database/transfer/item_sort.h"
#include "database/transfer/merge_databases.h"
#include "support/bench_items.h"

namespace pelorin {
namespace {

constexpr int kTopFolders = 100;
constexpr int kSubFolders = 9;  // 100 * (1 + 9) = 1,000 folders
constexpr int kRecordsPerFolder = 10;
constexpr int kRecords = kTopFolders * (1 + kSubFolders) * kRecordsPerFolder;
const std::string kPassword = "benchmark password";
const std::string kCipherIds(1, '\x09');

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using bench::NewFolder;

void FillFolder(TPwdFolder& folder, int serial) {
  for (int i = 0; i < kRecordsPerFolder; ++i) {
    auto* record =
        static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TPwdFieldsList* fields = record->GetFields();
    const std::string n = std::to_string(serial * kRecordsPerFolder + i);
    fields->FindById(0)->SetAsText("Account number " + n);
    fields->FindById(1)->SetAsText("user" + n + "@example.org");
    fields->FindById(2)->SetAsText("ACC-" + n);
    fields->FindById(3)->SetAsText("https://service" + n + ".example.org/login");
    fields->FindById(8)->SetAsText("pw-" + n + "-K9x!q2#Lm");
    fields->FindById(4)->SetAsText("Notes for record " + n + ": security questions, hints.");
    fields->FindById(5)->SetAsDateTime(44000.25 + i);
    fields->FindById(6)->SetAsDateTime(45000.5 + i);
    fields->FindById(7)->SetAsDateTime(i % 3 == 0 ? 47000.0 : 0.0);
    fields->FindById(9)->SetAsText("admin");
    record->Post();
  }
}

// A database as an import would build it (under the update counter: no change log, no undo).
std::unique_ptr<TPwdBase> BuildTree() {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(kPassword);
  base->BeginUpdate();
  int serial = 0;
  for (int t = 0; t < kTopFolders; ++t) {
    TPwdFolder* top = NewFolder(*base, "Folder " + std::to_string(t));
    FillFolder(*top, serial++);
    for (int s = 0; s < kSubFolders; ++s) {
      TPwdFolder* sub = NewFolder(*top, "Sub " + std::to_string(s));
      FillFolder(*sub, serial++);
    }
  }
  base->EndUpdate();
  return base;
}

std::string Write(TPwdBase& base) {
  TStdMemoryStream out;
  TCryptStream container(out, kPassword, kCipherIds, true);
  base.SaveTree(container);
  container.Finish();
  return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
}

std::unique_ptr<TPwdBase> Read(const std::string& bytes) {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(kPassword);
  TStdMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  TCryptStream container(in, kPassword, "", true);
  base->LoadTree(container);
  return base;
}

// The peers' share of the work, on the data of the tree.
struct Payload {
  std::string plain;
  std::string encrypted;
  std::string plainZ;      // deflated
  std::string encryptedZ;  // deflated and padded to whole cipher blocks
  std::vector<size_t> valueSizes;
};

std::string Deflate(const std::string& in) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

size_t Inflate(const std::string& in, std::string& out) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  const size_t n = z.total_out;
  inflateEnd(&z);
  return n;
}

const Payload& ThePayload(TPwdBase& base) {
  static Payload payload = [&] {
    Payload p;
    const std::string bytes = Write(base);
    TStdMemoryStream in;
    in.WriteBuffer(bytes.data(), bytes.size());
    in.SetPosition(0);
    TCryptStream c(in, kPassword, "", true);
    uint8_t byte;
    try {
      for (;;) c.ReadData(&byte, 1, true), p.plain.push_back(static_cast<char>(byte));
    } catch (const EReadError&) {
    }
    try {
      for (;;) c.ReadData(&byte, 1, false), p.encrypted.push_back(static_cast<char>(byte));
    } catch (const EReadError&) {
    }
    p.plainZ = Deflate(p.plain);
    p.encryptedZ = Deflate(p.encrypted);
    p.encryptedZ.resize((p.encryptedZ.size() + 15) / 16 * 16);
    for (TPwdItem* item : base.AllRecords().Items()) {
      auto* record = static_cast<TPwdPassword*>(item);
      TPwdFieldsList* fields = record->GetFields();
      for (int32_t i = 0; i < fields->Count(); ++i) {
        const size_t start = record->Offsets()[static_cast<size_t>(i)];
        const size_t end = i + 1 < fields->Count() ? record->Offsets()[static_cast<size_t>(i) + 1]
                                                   : record->GetPackedValues().size();
        const size_t prefix = fields->GetItem(i)->GetValueSize() == 0 ? 4 : 0;
        p.valueSizes.push_back(end - start - prefix);
      }
    }
    return p;
  }();
  return payload;
}

TPwdBase& SharedTree() {
  static std::unique_ptr<TPwdBase> tree = [] {
    RegisterDefaultCryptAlgorithms();
    return BuildTree();
  }();
  return *tree;
}

const std::string& SharedBytes() {
  static const std::string bytes = Write(SharedTree());
  return bytes;
}

std::unique_ptr<TDCP_rijndael> Cipher() {
  auto cipher = std::make_unique<TDCP_rijndael>();
  TCryptStream::InitCipher(*cipher, kPassword);
  return cipher;
}

void SetRate(benchmark::State& state) {
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_Build(benchmark::State& state) {
  RegisterDefaultCryptAlgorithms();
  for (auto _ : state) {
    auto base = BuildTree();
    benchmark::DoNotOptimize(base.get());
  }
  SetRate(state);
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  TPwdBase& base = SharedTree();
  size_t size = 0;
  for (auto _ : state) size = Write(base).size();
  SetRate(state);
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  const std::string& bytes = SharedBytes();
  for (auto _ : state) {
    auto base = Read(bytes);
    benchmark::DoNotOptimize(base.get());
  }
  SetRate(state);
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void Shares(benchmark::State& state, double total, double zlib, double cipher, double protect) {
  state.counters["zlib_%"] = 100 * zlib / total;
  state.counters["cipher_%"] = 100 * cipher / total;
  state.counters["memprotect_%"] = 100 * protect / total;
  state.counters["ours_%"] = 100 * (total - zlib - cipher - protect) / total;
  state.counters["ours_with_memprotect_%"] = 100 * (total - zlib - cipher) / total;
}

// Every value of the tree laid out in one buffer, as the records hand them to the memory
// cipher: in batches of many values.
struct ValueBatch {
  std::vector<uint8_t> bytes;
  std::vector<MemPiece> values;
  explicit ValueBatch(const std::vector<size_t>& sizes) {
    bytes.resize(std::accumulate(sizes.begin(), sizes.end(), size_t{0}));
    size_t at = 0;
    for (const size_t n : sizes) {
      values.push_back(MemPiece{bytes.data() + at, n});
      at += n;
    }
  }
};

// Per iteration: the whole operation (ours; `untimed` runs after it outside the timing), then
// zlib, the container cipher and the in-memory protection alone on the same bytes; reports
// each one's share of the whole.
template <typename Ours, typename Untimed, typename Zlib, typename Cipher, typename Protect>
void TimeShares(benchmark::State& state, Ours ours, Untimed untimed, Zlib zlib, Cipher cipher,
                Protect protect) {
  double total = 0, zlibTime = 0, cipherTime = 0, protectTime = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    untimed();
    const auto t1b = Clock::now();
    zlib();
    const auto t2 = Clock::now();
    cipher();
    const auto t3 = Clock::now();
    protect();
    const auto t4 = Clock::now();
    total += Seconds(t1 - t0);
    zlibTime += Seconds(t2 - t1b);
    cipherTime += Seconds(t3 - t2);
    protectTime += Seconds(t4 - t3);
  }
  Shares(state, total, zlibTime, cipherTime, protectTime);
}

void BM_WriteShares(benchmark::State& state) {
  TPwdBase& base = SharedTree();
  const Payload& p = ThePayload(base);
  auto cipher = Cipher();
  std::string buffer(p.encryptedZ.size(), '\0');
  ValueBatch values(p.valueSizes);
  TimeShares(
      state, [&] { benchmark::DoNotOptimize(Write(base).size()); }, [] {},
      [&] {
        benchmark::DoNotOptimize(Deflate(p.plain).size());
        benchmark::DoNotOptimize(Deflate(p.encrypted).size());
      },
      [&] {
        cipher->Reset();
        cipher->EncryptCBC(p.encryptedZ.data(), buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
      },
      [&] {
        MemDecryptMany(values.values);
        benchmark::DoNotOptimize(values.bytes.data());
      });
}
BENCHMARK(BM_WriteShares)->Unit(benchmark::kMillisecond);

void BM_ReadShares(benchmark::State& state) {
  TPwdBase& base = SharedTree();
  const Payload& p = ThePayload(base);
  const std::string& bytes = SharedBytes();
  auto cipher = Cipher();
  std::string buffer(p.encryptedZ.size(), '\0');
  std::string plainOut(p.plain.size() + 16, '\0');
  std::string encryptedOut(p.encrypted.size() + 16, '\0');
  ValueBatch values(p.valueSizes);
  std::unique_ptr<TPwdBase> loaded;
  TimeShares(
      state,
      [&] {
        loaded = Read(bytes);
        benchmark::DoNotOptimize(loaded.get());
      },
      [&] { loaded.reset(); },  // freeing the tree is not part of reading it
      [&] {
        benchmark::DoNotOptimize(Inflate(p.plainZ, plainOut));
        benchmark::DoNotOptimize(Inflate(p.encryptedZ, encryptedOut));
      },
      [&] {
        cipher->Reset();
        cipher->DecryptCBC(p.encryptedZ.data(), buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
      },
      [&] {
        MemEncryptMany(values.values);
        benchmark::DoNotOptimize(values.bytes.data());
      });
}
BENCHMARK(BM_ReadShares)->Unit(benchmark::kMillisecond);

// Sorting n records by a text column (0, title) or a date column (1, created). Each record's
// key is read once; the comparisons work on the keys only. The list is shuffled again, outside
// the timing, before each sort.
void BM_SortRecords(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const bool byDate = state.range(1) != 0;
  RegisterDefaultCryptAlgorithms();
  TPwdBase base;
  base.SetPassword(kPassword);
  base.SetLogChanges(false);
  std::mt19937 gen(12345);
  std::vector<int32_t> serials(static_cast<size_t>(n));
  std::iota(serials.begin(), serials.end(), 0);
  std::shuffle(serials.begin(), serials.end(), gen);
  for (const int32_t serial : serials) {
    auto* record =
        static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TPwdFieldsList* fields = record->GetFields();
    fields->FindById(0)->SetAsText("Account number " + std::to_string(serial));
    fields->FindById(5)->SetAsDateTime(40000.0 + serial / 24.0);
    record->Post();
  }
  base.CollectRecords({});
  TPwdItemsList& list = base.Records();
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  for (auto _ : state) {
    state.PauseTiming();
    std::shuffle(order.begin(), order.end(), gen);
    list.ApplyOrder(order);
    state.ResumeTiming();
    SortRecordList(list, byDate ? 5 : 0, false, base);
  }
  state.counters["records"] = n;
  state.SetLabel(byDate ? "date column" : "text column");
}
BENCHMARK(BM_SortRecords)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Merging: two copies of a database of n records (in folders of 100) that share their history
// and then change n/10 records each (edits, additions, deletions; a quarter of the edits of
// one copy change a value the other copy changed too), their changes dated alternately so that
// each side's entries fall between the other's. One iteration merges the first copy into the
// second and then the second into the first; building the copies is not timed.

TGuid SerialGuid(uint32_t serial, uint8_t kind) {
  TGuid guid;
  std::memcpy(guid.bytes.data(), &serial, sizeof serial);
  guid.bytes[14] = kind;
  guid.bytes[15] = 0x5a;
  return guid;
}

struct TMergeCopy {
  std::unique_ptr<TPwdBase> base;
  std::vector<TPwdFolder*> folders;
  std::vector<TPwdPassword*> records;  // by serial
};

// The copy's tree; the second copy (shared given) is built without logging and takes over the
// first one's log, like a copy of the same file.
TMergeCopy BuildMergeCopy(int32_t n, TPwdBase* shared) {
  TMergeCopy copy;
  copy.base = std::make_unique<TPwdBase>();
  TPwdBase& base = *copy.base;
  base.SetPassword(kPassword);
  base.SetGuid(SerialGuid(0, 0));
  if (shared != nullptr) base.BeginUpdate();
  for (int32_t f = 0; f * 100 < n; ++f) {
    const TGuid guid = SerialGuid(static_cast<uint32_t>(f), 1);
    auto* folder = static_cast<TPwdFolder*>(base.GetItems()->AddNew(kItemTypeFolder, false, &guid));
    folder->SetGuid(guid);
    folder->SetName("Folder " + std::to_string(f));
    folder->Post();
    copy.folders.push_back(folder);
  }
  for (int32_t r = 0; r < n; ++r) {
    const TGuid guid = SerialGuid(static_cast<uint32_t>(r), 2);
    TPwdFolder& folder = *copy.folders[static_cast<size_t>(r / 100)];
    auto* record =
        static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, &guid));
    record->SetGuid(guid);
    TPwdFieldsList* fields = record->GetFields();
    const std::string s = std::to_string(r);
    fields->FindById(0)->SetAsText("Account number " + s);
    fields->FindById(1)->SetAsText("user" + s + "@example.org");
    fields->FindById(8)->SetAsText("pw-" + s + "-K9x!q2#Lm");
    fields->FindById(4)->SetAsText("Notes for record " + s);
    record->Post();
    copy.records.push_back(record);
  }
  if (shared != nullptr) {
    base.EndUpdate();
    TPwdBaseChangesLog& from = shared->ChangesLog();
    for (int32_t i = 0; i < from.Count(); ++i) base.ChangesLog().Add() = from.GetItem(i);
  }
  base.UndoList().Clear();
  return copy;
}

// The copy's n/10 changes. Copy 0 edits (twice as often as anything else), adds and deletes
// records 0, 10, 20, ...; copy 1 works on records 5, 15, 25, ..., except that its every fourth
// change edits the title copy 0 changed. Without deletes, those changes are edits too (a
// deleted record leaves the database's flat record lists, which costs O(n) per record).
void ChangeMergeCopy(TMergeCopy& copy, int32_t n, int side, bool deletes) {
  TPwdBase& base = *copy.base;
  const int32_t from = base.ChangesLog().Count();
  const int32_t changes = n / 10;
  for (int32_t k = 0; k < changes; ++k) {
    const int32_t own = 10 * k + 5 * side;
    const int kind = k % 4;
    if (kind == 2) {
      const TGuid guid = SerialGuid(static_cast<uint32_t>(n + 2 * k + side), 2);
      TPwdFolder& folder = *copy.folders[static_cast<size_t>(k) % copy.folders.size()];
      auto* record =
          static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, &guid));
      record->SetGuid(guid);
      record->GetFields()->FindById(0)->SetAsText("Added " + std::to_string(k));
      record->GetFields()->FindById(8)->SetAsText("new secret");
      record->Post();
    } else if (kind == 3 && deletes) {
      TPwdPassword*& record = copy.records[static_cast<size_t>(own)];
      record->Destroy();
      record = nullptr;
    } else {
      const int32_t serial = kind == 0 ? 10 * k : own;
      TPwdPassword* record = copy.records[static_cast<size_t>(serial)];
      record->Edit();
      record->GetFields()->FindById(0)->SetAsText("Title " + std::to_string(side));
      record->Post();
    }
  }
  TPwdBaseChangesLog& log = base.ChangesLog();
  for (int32_t i = from; i < log.Count(); ++i)
    log.GetItem(i).Date = 46000.0 + (2.0 * (i - from) + side) / 86400.0;
  base.UndoList().Clear();
}

// A walk over the tree reading each item's GUID: the memory traffic that any pass over all
// items pays (the merge makes one per tree to find items by GUID), as a linear reference.
uint64_t WalkTree(TPwdItem& item) {
  uint64_t sum = item.Guid().bytes[0];
  if (item.IsFolder()) {
    for (TPwdItem* child : static_cast<TPwdFolder&>(item).GetItems()->Items())
      sum += WalkTree(*child);
  }
  return sum;
}

void BM_MergeCopies(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const bool deletes = state.range(1) != 0;
  RegisterDefaultCryptAlgorithms();
  int64_t merged = 0;
  double walk = 0;
  std::string report;
  for (auto _ : state) {
    state.PauseTiming();
    TMergeCopy a = BuildMergeCopy(n, nullptr);
    TMergeCopy b = BuildMergeCopy(n, a.base.get());
    ChangeMergeCopy(a, n, 0, deletes);
    ChangeMergeCopy(b, n, 1, deletes);
    const int32_t before = a.base->ChangesLog().Count() + b.base->ChangesLog().Count();
    const auto walkStart = Clock::now();
    benchmark::DoNotOptimize(WalkTree(*a.base) + WalkTree(*b.base));
    walk += Seconds(Clock::now() - walkStart);
    state.ResumeTiming();
    report = MergeChanges(*b.base, *a.base);
    MergeChanges(*a.base, *b.base);
    state.PauseTiming();
    merged = a.base->ChangesLog().Count() + b.base->ChangesLog().Count() - before;
    a.base.reset();
    b.base.reset();
    state.ResumeTiming();
  }
  int inserted = 0, updated = 0, deleted = 0, denied = 0;
  std::sscanf(report.c_str(),
              "Items inserted:\t%d\r\nItems updated:\t%d\r\nItems deleted:\t%d\r\n"
              "Access denied:\t%d",
              &inserted, &updated, &deleted, &denied);
  if (updated == 0 || inserted == 0 || (deleted == 0 && deletes))
    state.SkipWithError("nothing was merged");
  state.counters["records"] = n;
  state.counters["changes each"] = n / 10;
  state.counters["entries merged"] = static_cast<double>(merged);
  state.counters["walk ms"] = 1000.0 * walk / static_cast<double>(state.iterations());
  state.SetLabel(std::string(deletes ? "" : "no deletes; ") +
                 "first merge: " + std::to_string(inserted) + " inserted, " +
                 std::to_string(updated) + " updated, " + std::to_string(deleted) + " deleted");
}
BENCHMARK(BM_MergeCopies)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelorin

BENCHMARK_MAIN();
