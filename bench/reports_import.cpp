// Importing a text file of 10,000 records in 100 folder blocks (title, user name, URL and
// password, as the export writes them with ";" into a ".csv" file) into a new database: the
// file read and decoded, split into its grid, and the rows added as records and folders. Beside
// it, in the same iteration, the peer: the engine adding the same folders and records directly
// (AddNew, SetAsText per value, the time and user stamps, Post). "ratio" is the import over the
// peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "platform/text_time/date_time.h"
#include "reports/import/import_file_text.h"
#include "reports/import/import_line_split.h"
#include "reports/import/import_records.h"
#include "reports/import/import_table.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;

constexpr int kRecords = 10000;
// Divides kRecords evenly: 10000 / 100 gives 100 full folders, the last one holding records 9900
// to 9999.
constexpr int kPerFolder = 100;

struct Row {
  std::string title, user, url, password;
};

// The values depend on n alone, so the import and the peer store the same texts. None of them
// holds a ";", a quote or a line break, which lets ExportText join them without escaping.
Row RowOf(int n) {
  const std::string s = std::to_string(n);
  return {"Account " + s, "user" + s + "@example.org",
          "https://service" + std::to_string(n % 97) + ".example.com/", "pw-" + s + "-Xy7!q"};
}

// Integer division groups the records: 0 to 99 give "Group 0", 100 to 199 give "Group 1".
std::string FolderName(int n) { return "Group " + std::to_string(n / kPerFolder); }

std::string ExportText() {
  std::string text = "Title;User name;URL;Password\r\n>>>\r\n";
  for (int n = 0; n < kRecords; ++n) {
    // A block opens at n = 0, 100, 200 and so on, with an empty line before its bracketed folder
    // name.
    if (n % kPerFolder == 0) text += "\r\n[" + FolderName(n) + "]\r\n";
    const Row r = RowOf(n);
    text += r.title + ";" + r.user + ";" + r.url + ";" + r.password + "\r\n";
  }
  return text;
}

std::unique_ptr<TPwdBase> NewBase() {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword("bench password");
  base->Login(TGuid{});
  return base;
}

void AddDirectly(TPwdBase& base) {
  const TDateTime now = Now();
  TPwdFolder* folder = nullptr;
  TGuid user;
  base.GetUserGuid(user);
  // The stamp is the raw bytes of the user's GUID with the login name straight after them. The
  // length is passed explicitly, here and to WriteValue, because the GUID may contain zero bytes.
  std::string by(reinterpret_cast<const char*>(user.bytes.data()), user.bytes.size());
  by += base.LoginName();
  static const char* const kNames[4] = {"Title", "User name", "URL", "Password"};
  const TPwdFieldsList* list = nullptr;
  TPwdField* values[4] = {};
  TPwdField *created = nullptr, *modified = nullptr, *modified_by = nullptr;
  for (int n = 0; n < kRecords; ++n) {
    // True at n = 0, so folder is set before the first record is added to it.
    if (n % kPerFolder == 0) {
      folder = static_cast<TPwdFolder*>(base.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
      folder->SetName(FolderName(n));
      folder->Post();
    }
    auto* record =
        static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TPwdFieldsList* fields = record->GetFields();
    // Every record here shares the root's field list: its fields are looked up once.
    if (fields != list) {
      list = fields;
      // The order of kNames fixes the meaning of values[0] to values[3] in the writes below. As
      // list starts out null, the first record fills these pointers, and a record with another
      // list would refresh them.
      for (size_t i = 0; i < 4; ++i) values[i] = fields->FindByName(kNames[i]);
      created = fields->FindByKind(kKindCreated);
      modified = fields->FindByKind(kKindModified);
      modified_by = fields->FindByKind(kKindModifiedBy);
    }
    const Row r = RowOf(n);
    values[0]->SetAsText(r.title);
    values[1]->SetAsText(r.user);
    values[2]->SetAsText(r.url);
    values[3]->SetAsText(r.password);
    created->SetAsDateTime(now);
    modified->SetAsDateTime(now);
    modified_by->WriteValue(by.data(), by.size());
    record->Post();
  }
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_ImportTenThousandLines(benchmark::State& state) {
  // Done here because BENCHMARK_MAIN supplies main and leaves no place in it for setup.
  RegisterDefaultCryptAlgorithms();
  const bench::BenchTempFolder folder("pelorin-bench-import-");
  const std::string file = folder.Path() + "/records.csv";
  const std::string text = ExportText();
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    // Closing flushes the buffered bytes, so the file is complete before the first ReadImportFile.
    std::fclose(f);
  }
  // The same names in the same order as the heading line of ExportText and kNames in AddDirectly.
  const std::vector<std::string> columns = {"Title", "User name", "URL", "Password"};
  std::vector<double> ours, peer;
  for (auto _ : state) {
    // Both databases are new in each iteration, so the record counts checked below start from
    // nothing, and creating them is in neither measured time.
    state.PauseTiming();
    std::unique_ptr<TPwdBase> imported = NewBase();
    std::unique_ptr<TPwdBase> direct = NewBase();
    state.ResumeTiming();
    // The library's own timer covers both halves together; t0, t1 and t2 separate them. The text
    // and the grid live until the end of the iteration, so freeing them counts in neither half.
    const auto t0 = std::chrono::steady_clock::now();
    const TImportText read = ReadImportFile(file);
    const TImportTable table = BuildImportTable(read.text, ";", ImportEscapesForFile(file));
    const TImportCounts counts = ImportTableRows(*imported, table, columns, 1);
    const auto t1 = std::chrono::steady_clock::now();
    AddDirectly(*direct);
    const auto t2 = std::chrono::steady_clock::now();
    // Checked after t2, outside both measured times. SkipWithError does not leave the loop by
    // itself, hence the break, and the times of a failed iteration are not kept.
    if (counts.records != kRecords || direct->AllRecords().Count() != kRecords) {
      state.SkipWithError("the two databases differ");
      break;
    }
    ours.push_back(Seconds(t1 - t0));
    peer.push_back(Seconds(t2 - t1));
    state.PauseTiming();
    // Freed by hand while the timer is paused; left to the end of the scope, the databases would
    // be destroyed after ResumeTiming and counted.
    imported.reset();
    direct.reset();
    state.ResumeTiming();
  }
  // The ratio is taken between the two medians, so one slow iteration of the five has little
  // effect on it.
  const double o = bench::Median(ours), p = bench::Median(peer);
  state.counters["import_ms"] = o * 1000;
  state.counters["engine_ms"] = p * 1000;
  state.counters["ratio"] = bench::Ratio(o, p);
  state.counters["file_KB"] = static_cast<double>(text.size()) / 1024;
}
BENCHMARK(BM_ImportTenThousandLines)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
