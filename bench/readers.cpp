// The program's readers of outside text, each at two sizes of input, n and 2n, in the same
// iteration: the ini reader (many sections; many keys in one section), the registry reader, the
// language pack, a report template with many column sets, and the import of a text file (records
// in folder blocks; every record in a folder of its own). Each reads its input as the program
// does and then asks for every name in it. "doubling" is the time at 2n over the time at n: a
// reader that is linear in its input gives about 2, one that is quadratic about 4.
//
// The same readers run once each, outside Google Benchmark, with
//   bench_readers --once <reader> <n>      (bench_readers --list names them, with their n)
// where only the call of MeasuredRead does the reading: under callgrind
// (scripts/bench-readers-instructions) the instructions of that call are counted, which gives the
// doubling as a count that the load of the machine does not change.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/languages/language_file.h"
#include "platform/settings/ini_document.h"
#include "platform/settings/registry_document.h"
#include "reports/import/import_file_text.h"
#include "reports/import/import_line_split.h"
#include "reports/import/import_records.h"
#include "reports/import/import_table.h"
#include "reports/templates/report_template.h"
#include "reports/templates/report_template_file.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;

// The input of one reader at one size, made before the reading is timed, and the reading.
struct Input {
  std::string bytes;   // the file's content
  std::string folder;  // for the readers that read files: the folder they are in
  size_t units = 0;    // what was asked: sections, keys, texts, sets or records
};

struct Reader {
  const char* name;
  size_t n;  // the smaller size; the larger is 2n
  std::function<Input(size_t units, const std::string& folder)> make;
  // Reads the input and asks for every name in it; returns a count the reader found, which must
  // equal units.
  std::function<size_t(const Input&)> read;
};

std::string Folder() {
  static const bench::BenchTempFolder folder("pelorin-bench-readers-");
  return folder.Path();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// ---- Ini: many sections, one key each ------------------------------------------------------

Input IniSections(size_t units, const std::string&) {
  Input in;
  in.units = units;
  for (size_t i = 0; i < units; ++i) {
    in.bytes += "[Section " + std::to_string(i) + "]\r\nKey=" + std::to_string(i) + "\r\n";
  }
  return in;
}

size_t ReadIniSections(const Input& in) {
  const IniDocument doc = IniDocument::Parse(in.bytes);
  size_t found = 0;
  for (const std::string& section : doc.Sections()) found += doc.Get(section, "key") ? 1 : 0;
  return found;
}

// ---- Ini: one section of many keys ---------------------------------------------------------

Input IniKeys(size_t units, const std::string&) {
  Input in;
  in.units = units;
  in.bytes = "[Columns]\n";
  for (size_t i = 0; i < units; ++i) {
    in.bytes += "Col" + std::to_string(i) + "=Title|Title|1|0|20|1\n";
  }
  return in;
}

size_t ReadIniKeys(const Input& in) {
  const IniDocument doc = IniDocument::Parse(in.bytes);
  size_t found = 0;
  for (const std::string& key : doc.Keys("columns")) found += doc.Get("Columns", key) ? 1 : 0;
  return found;
}

// ---- Registry: many keys with two values each ----------------------------------------------

Input Registry(size_t units, const std::string&) {
  Input in;
  in.units = units;
  in.bytes = "; Pelorin registry (UTF-8). Keys in [brackets], then their values.\n";
  for (size_t i = 0; i < units; ++i) {
    in.bytes += "\n[Software\\Brevanta\\Pelorin\\Databases\\Base " + std::to_string(i) +
                "]\n\"Path\"=\"/srv/bases/RJV" + std::to_string(i) +
                ".dat\"\n\"Flags\"=dword:00000003\n";
  }
  return in;
}

size_t ReadRegistry(const Input& in) {
  const RegistryDocument doc = RegistryDocument::Parse(in.bytes);
  const std::string parent = "Software\\Brevanta\\Pelorin\\Databases";
  size_t found = 0;
  for (const std::string& name : doc.SubkeyNames(parent)) {
    const std::string key = parent + "\\" + name;
    found += doc.FindValue(key, "path") != nullptr && doc.FindValue(key, "FLAGS") != nullptr;
  }
  return found;
}

// ---- Language pack: many texts -------------------------------------------------------------

Input Language(size_t units, const std::string&) {
  LanguagePack pack;
  pack.record =
      ParseLanguageRecord(BuiltInLanguageRecord(kLibraryRecordMagic), kLibraryRecordMagic);
  for (size_t i = 0; i < units; ++i) {
    const std::string n = std::to_string(i);
    pack.strings.emplace("The text number " + n + " of the program.",
                         "Der Text Nummer " + n + " des Programms.");
  }
  Input in;
  in.units = units;
  in.bytes = SerializeLanguagePack(pack);
  return in;
}

size_t ReadLanguage(const Input& in) { return ParseLanguagePack(in.bytes).strings.size(); }

// ---- Report template: many column sets -----------------------------------------------------

Input Template(size_t units, const std::string& folder) {
  Input in;
  in.units = units;
  in.folder = folder + "/templates-" + std::to_string(units);
  std::filesystem::create_directories(in.folder);
  std::string text = "[Parameters]\nPredefined=0\nReportType=1\nTitle=Many sets\n\n[Folders]\n";
  text += "FolderCount=" + std::to_string(units) + "\n";
  for (size_t j = 1; j <= units; ++j) {
    text += "\n[Folders\\Folder" + std::to_string(j) +
            "]\nColCount=2\nCol0=Title|Title|1|0|20|1\nCol1=Password|Password|3|0|12|0\n";
  }
  WriteFile(in.folder + "/Many.rpt", text);
  return in;
}

size_t ReadTemplate(const Input& in) {
  TReportTemplatesList list(in.folder);
  LoadReportTemplates(list);
  return list.Count() == 1 ? static_cast<size_t>(list.Items(0)->Columns().Count()) : 0;
}

// ---- Import: a text file of records --------------------------------------------------------

// Records in blocks of `per_folder` under folder lines, as the export writes them with ";".
Input ImportText(size_t units, const std::string& folder, size_t per_folder) {
  Input in;
  in.units = units;
  in.folder = folder + "/import-" + std::to_string(per_folder) + "-" + std::to_string(units);
  std::filesystem::create_directories(in.folder);
  std::string text = "Title;User name;URL;Password\r\n>>>\r\n";
  for (size_t n = 0; n < units; ++n) {
    const std::string s = std::to_string(n);
    if (n % per_folder == 0) text += "\r\n[Group " + std::to_string(n / per_folder) + "]\r\n";
    text += "Account " + s + ";user" + s + "@example.org;https://service" + std::to_string(n % 97) +
            ".example.com/;pw-" + s + "-Xy7!q\r\n";
  }
  WriteFile(in.folder + "/records.csv", text);
  return in;
}

size_t ReadImport(const Input& in) {
  TPwdBase base;
  base.SetPassword("bench password");
  base.Login(TGuid{});
  const std::string file = in.folder + "/records.csv";
  const TImportText read = ReadImportFile(file);
  const TImportTable table = BuildImportTable(read.text, ";", ImportEscapesForFile(file));
  const std::vector<std::string> columns = {"Title", "User name", "URL", "Password"};
  return static_cast<size_t>(ImportTableRows(base, table, columns, 1).records);
}

// ---- The list ------------------------------------------------------------------------------

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"ini_sections", 20000, IniSections, ReadIniSections},
      {"ini_keys", 30000, IniKeys, ReadIniKeys},
      {"registry", 15000, Registry, ReadRegistry},
      {"language", 25000, Language, ReadLanguage},
      {"template", 2500, Template, ReadTemplate},
      {"import_records", 5000,
       [](size_t units, const std::string& folder) { return ImportText(units, folder, 100); },
       ReadImport},
      {"import_folders", 5000,
       [](size_t units, const std::string& folder) { return ImportText(units, folder, 1); },
       ReadImport},
  };
  return readers;
}

const Reader* FindReader(const char* name) {
  for (const Reader& reader : Readers()) {
    if (std::strcmp(reader.name, name) == 0) return &reader;
  }
  return nullptr;
}

// The reading that callgrind counts (its name is given to --toggle-collect).
__attribute__((noinline)) size_t MeasuredRead(const Reader& reader, const Input& input) {
  return reader.read(input);
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Both sizes in every iteration, so that both see the same load of the machine.
void RunDoubling(benchmark::State& state, const Reader& reader) {
  using Clock = std::chrono::steady_clock;
  const Input small = reader.make(reader.n, Folder());
  const Input large = reader.make(2 * reader.n, Folder());
  double small_seconds = 0;
  double large_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const size_t found_small = reader.read(small);
    const auto t1 = Clock::now();
    const size_t found_large = reader.read(large);
    const auto t2 = Clock::now();
    if (found_small != small.units || found_large != large.units) {
      state.SkipWithError("the reader did not find every name");
      return;
    }
    small_seconds += Seconds(t1 - t0);
    large_seconds += Seconds(t2 - t1);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["n"] = static_cast<double>(reader.n);
  state.counters["n_ms"] = 1000 * small_seconds / iterations;
  state.counters["2n_ms"] = 1000 * large_seconds / iterations;
  state.counters["doubling"] = large_seconds / small_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  RegisterDefaultCryptAlgorithms();
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const Reader& reader : Readers()) std::printf("%s %zu\n", reader.name, reader.n);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
    const Reader* reader = FindReader(argv[2]);
    if (reader == nullptr) {
      std::fprintf(stderr, "no reader %s\n", argv[2]);
      return 2;
    }
    const Input input = reader->make(std::strtoul(argv[3], nullptr, 10), Folder());
    const size_t found = MeasuredRead(*reader, input);
    std::printf("%s %zu: found %zu\n", reader->name, input.units, found);
    return found == input.units ? 0 : 1;
  }
  for (const Reader& reader : Readers()) {
    benchmark::RegisterBenchmark((std::string("Doubling/") + reader.name).c_str(),
                                 [&reader](benchmark::State& state) { RunDoubling(state, reader); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
  }
  bench::CommandLine commandLine(argc, argv);
  if (!commandLine.Initialize()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
