// Attachments: attaching files and saving the archive (200 files of 1 MiB, 5,000 of 1 KiB),
// extracting them all, and reading one small attachment out of the saved archive. The *_Ratio
// benchmarks run the archive's way and the direct way (zlib's compress2 at the default level,
// then our Rijndael in CBC, over the same bytes in memory) in each iteration and report
// archive time / direct time. Target: saving costs at most 1.2 times the direct way; reading one
// small attachment does not read the whole archive (compare ReadOne with the archive's size).
// AttachSmall and SaveSmall time the two halves of the small-file case on their own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/rijndael.h"
#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/fd_stream.h"
#include "database/streams/std_memory_stream.h"
#include "support/bench_support.h"
#include "support/compress_encrypt.h"

namespace {

using namespace pelorin;

const char* const kPassword = "benchmark password";
const std::string kIds(1, '\x09');

// Document-like text: words from a small vocabulary, so that it compresses like real files.
std::string Content(size_t size, uint32_t seed) {
  static const char* words[] = {"account ", "password ", "server ", "invoice ", "2024 ",
                                "report ",  "quarter ",  "total ",  "name ",    "address\n",
                                "7f3a ",    "config ",   "user ",   "backup ",  "key "};
  std::mt19937 gen(seed);
  std::string s;
  s.reserve(size + 16);
  while (s.size() < size) s += words[gen() % 15];
  s.resize(size);
  return s;
}

// The program's folder (removed at its end); temporary files of the engine go inside it too. It
// lies in memory where it can: the direct way works in memory only.
std::string Folder() {
  static const bench::BenchTempFolder folder("pelorin-bench-attach-", bench::MemoryTempParent());
  static const bool tmp_inside = [] {
    std::filesystem::create_directory(folder.Path() + "/tmp");
    ::setenv("TMPDIR", (folder.Path() + "/tmp").c_str(), 1);
    return true;
  }();
  static_cast<void>(tmp_inside);
  return folder.Path();
}

struct Files {
  std::vector<std::string> contents;
  size_t bytes = 0;
};

const Files& TheFiles(size_t count, size_t size) {
  static std::map<std::pair<size_t, size_t>, Files> cache;
  Files& f = cache[{count, size}];
  if (f.contents.empty()) {
    for (size_t i = 0; i < count; ++i)
      f.contents.push_back(Content(size, static_cast<uint32_t>(i)));
    f.bytes = count * size;
  }
  return f;
}

std::unique_ptr<TPwdBase> NewBase() {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(kPassword);
  base->Archive().SetFilesKey(kPassword, kIds);
  return base;
}

// Reads a file's content where it lies, as a file stream would, without a copy of its own.
class TContentSource final : public TStream {
 public:
  explicit TContentSource(const std::string& s) : s_(s) {}
  size_t Read(void* buffer, size_t count) override {
    const size_t n = std::min(count, s_.size() - at_);
    std::memcpy(buffer, s_.data() + at_, n);
    at_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { throw EWriteError(); }
  int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(at_); }

 private:
  const std::string& s_;
  size_t at_ = 0;
};

void AttachAll(TPwdBase& base, const Files& files) {
  auto* record =
      static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  record->Post();
  for (size_t i = 0; i < files.contents.size(); ++i) {
    TPwdFileAttach& f = record->GetFiles().AddNew(true);
    TContentSource s(files.contents[i]);
    f.SetContent(s, static_cast<uint32_t>(files.contents[i].size()));
    f.Name = "file" + std::to_string(i);
  }
}

void Save(TPwdBase& base, const std::string& path) {
  const std::string next = path + ".new";
  const int fd = ::open(next.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  TFdStream out(UniqueFd(fd), next);
  out.WriteBuffer("BODY", 4);
  base.Archive().SaveToFile(out, kPassword, kIds);
  out.Close();
  std::rename(next.c_str(), path.c_str());
  base.Archive().AfterSave(path);
}

void AttachAndSave(const Files& files) {
  auto base = NewBase();
  AttachAll(*base, files);
  Save(*base, Folder() + "/db");
}

void Direct(const Files& files) {
  pelorin::TDCP_rijndael aes;
  for (const std::string& text : files.contents) {
    std::string out = bench::CompressAndEncrypt(text, kPassword, aes);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_SaveRatio(benchmark::State& state) {
  RegisterDefaultCryptAlgorithms();
  const Files& files =
      TheFiles(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  bench::RunRatio(
      state, "archive", [&] { AttachAndSave(files); }, [&] { Direct(files); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.bytes));
}
// The small files' case takes a fraction of a second an iteration: more of them keep its ratio
// steady on a busy machine.
BENCHMARK(BM_SaveRatio)->Args({200, 1 << 20})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveRatio)->Args({5000, 1024})->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_AttachSmall(benchmark::State& state) {
  RegisterDefaultCryptAlgorithms();
  const Files& files = TheFiles(5000, 1024);
  for (auto _ : state) {
    auto base = NewBase();
    AttachAll(*base, files);
    state.PauseTiming();
    base.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AttachSmall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveSmall(benchmark::State& state) {
  RegisterDefaultCryptAlgorithms();
  const Files& files = TheFiles(5000, 1024);
  for (auto _ : state) {
    state.PauseTiming();
    auto base = NewBase();
    AttachAll(*base, files);
    state.ResumeTiming();
    Save(*base, Folder() + "/db");
    state.PauseTiming();
    base.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveSmall)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reopened from the saved file: every content read back.
void BM_ExtractAll(benchmark::State& state) {
  RegisterDefaultCryptAlgorithms();
  const Files& files =
      TheFiles(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  auto base = NewBase();
  AttachAll(*base, files);
  const std::string path = Folder() + "/extract.db";
  Save(*base, path);
  std::string buffer;
  for (auto _ : state) {
    for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
      auto data = f->OpenData();
      buffer.resize(f->Size);
      data->ReadBuffer(buffer.data(), buffer.size());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.bytes));
}
BENCHMARK(BM_ExtractAll)
    ->Args({200, 1 << 20})
    ->Args({5000, 1024})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The same with the archive's batch reading on, as a program extracting many files uses it:
// a unit is read once for all its members.
void BM_ExtractAllCached(benchmark::State& state) {
  RegisterDefaultCryptAlgorithms();
  const Files& files = TheFiles(5000, 1024);
  auto base = NewBase();
  AttachAll(*base, files);
  const std::string path = Folder() + "/cached.db";
  Save(*base, path);
  std::string buffer;
  for (auto _ : state) {
    base->Archive().BeginCaching();
    for (TPwdFileAttach* f : base->Archive().SortedAttachments()) {
      auto data = f->OpenData();
      buffer.resize(f->Size);
      data->ReadBuffer(buffer.data(), buffer.size());
    }
    base->Archive().EndCaching();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.bytes));
}
BENCHMARK(BM_ExtractAllCached)->Unit(benchmark::kMillisecond)->Iterations(3);

// One small attachment out of the archive of 5,000; archive_kb shows what reading it all would be.
void BM_ReadOne(benchmark::State& state) {
  RegisterDefaultCryptAlgorithms();
  const Files& files = TheFiles(5000, 1024);
  auto base = NewBase();
  AttachAll(*base, files);
  const std::string path = Folder() + "/one.db";
  Save(*base, path);
  TPwdFileAttach* target = base->Archive().SortedAttachments()[2500];
  std::string buffer(target->Size, '\0');
  for (auto _ : state) {
    auto data = target->OpenData();
    data->ReadBuffer(buffer.data(), buffer.size());
  }
  state.counters["archive_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
  // A member of a unit is read after the members before it (1: the first, read at once); the
  // figure depends on it, and where the target lands follows from the stored sizes.
  state.counters["unit_position"] = target->UnitPosition;
}
BENCHMARK(BM_ReadOne)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
