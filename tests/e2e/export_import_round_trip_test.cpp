// An export read back by the import, as a user does it: the records of a database whose values
// hold quotes, delimiters, line breaks of every kind, tabs, white space at their ends,
// backslashes, what looks like a folder line or the end of the titles, long notes and other
// scripts are exported with Ctrl+E to a ".csv" and to a ".txt" file (only the file name typed),
// and each file is imported with Ctrl+I into an empty folder (only the file chosen, OK at the
// dialog's defaults). Read back through the engine after the save, each folder holds the
// records as they were exported, value for value.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "round trip password";

// The records' values by field id: 0 title, 1 user name, 2 account, 3 URL, 4 description,
// 8 password.
std::vector<std::vector<std::pair<int, std::string>>> AwkwardRecords() {
  std::string note;
  for (int line = 0; note.size() < 4000; ++line) {
    note += "Line " + std::to_string(line) + ": \"q\", a;b|c\td \\n caf\xC3\xA9" +
            (line % 3 == 0   ? "\r\n"
             : line % 3 == 1 ? "\n"
                             : "\r");
  }
  return {
      {{0, "say \"hi\""}, {1, " leading space"}, {8, "trailing tab\t"}, {4, "one\ntwo\nthree"}},
      {{0, "a,b;c|d\te"}, {1, "\\\\server\\share"}, {8, "\\n is no break"}, {4, "cr\ronly"}},
      {{0, "[x]"}, {1, ">>>"}, {8, "\"\""}, {4, "windows\r\nlines\r\n"}},
      {{0, "Caf\xC3\xA9 \xC3\xBC\xC3\xB1"},
       {1,
        "\xD0\xBF\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB"
        "\xD1\x8C"},
       {8, "\xE5\xAF\x86\xE7\xA0\x81"},
       {4, note}},
      {{0, "  "}, {2, "acct"}, {3, "https://example.com/a?b=1&c=\"2\""}, {8, "ends with \\"}},
  };
}

class ExportImportRoundTripE2eTest : public E2eTest,
                                     public ::testing::WithParamInterface<const char*> {
 protected:
  std::string File() const { return root_ + "/data/pelorin/Bases/RJV1.dat"; }

  // "Awkward": the records at the top, and the empty folders the files are imported into.
  void WriteDatabase() {
    TPwdBase base;
    BeginDatabase(base, File(), kPassword, "Awkward");
    for (const auto& values : AwkwardRecords()) {
      TPwdPassword* record =
          static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
      for (const auto& [id, text] : values) record->GetFields()->FindById(id)->SetAsText(text);
      // Some expire, on the last day of 2030 at noon.
      if (values.size() % 2 == 0) record->GetFields()->FindById(7)->SetAsDateTime(47848.5);
      record->Post();
    }
    AddFolder(base.GetItems(), "From csv");
    AddFolder(base.GetItems(), "From txt");
    AddFolder(base.GetItems(), "Plain file");
    base.Save();
    base.Close();
  }

  void Export(const std::string& main, ProgramRun& run, const std::string& file) {
    SendKeys(main, "ctrl+e");
    const std::string dialog = WaitForWindow("Export records to file");
    ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
    // The file name has the focus; it shows the last one.
    SendKeys(dialog, "ctrl+a " + Typed(file) + " Return");
    ASSERT_TRUE(WaitWindowGone("Export records to file")) << run.ErrorOutput();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(file); }, 10s));
  }

  // The next folder selected in the tree, Ctrl+I and the file typed into the file dialog: the
  // window of "Import options".
  std::string OpenImport(const std::string& main, ProgramRun& run, const std::string& folder,
                         const std::string& file) {
    SendKeys(main, "Down");
    WaitForState(
        run,
        [&](const std::string& report) {
          return HasLine(report, {"node " + Quoted(folder), "selected"});
        },
        folder + " selected");
    SendKeys(main, "ctrl+i");
    const std::string chooser = WaitForWindow("Import from file");
    if (chooser.empty()) {
      ADD_FAILURE() << "no file dialog: " << run.ErrorOutput();
      return {};
    }
    SendKeys(chooser, "ctrl+a");
    Xdo("windowfocus --sync " + chooser + " type --delay 5 '" + file + "'");
    SendKeys(chooser, "Return");
    EXPECT_TRUE(WaitWindowGone("Import from file"));
    const std::string dialog = WaitForWindow("Import options");
    EXPECT_FALSE(dialog.empty()) << run.ErrorOutput();
    return dialog;
  }

  // OK in "Import options" as it comes for an exported file.
  void Import(const std::string& main, ProgramRun& run, const std::string& folder,
              const std::string& file, const std::string& shot) {
    const std::string dialog = OpenImport(main, run, folder, file);
    ASSERT_FALSE(dialog.empty());
    // The delimiter the file is written with, and each column on the field its title names.
    const std::string report = WaitForState(
        run,
        [](const std::string& now) {
          return HasLine(now, {"combo \"Title\"", "name=ColumnBox0"}) &&
                 HasLine(now, {"combo \",\"", "name=DelimiterBox"});
        },
        "the import's defaults");
    EXPECT_TRUE(HasLine(report, {"combo \"Description\""})) << report;
    SettledScreenshot(shot);
    SendKeys(dialog, "Return");
    ASSERT_TRUE(WaitWindowGone("Import options")) << run.ErrorOutput();
  }

  // Every record of the folder equals the database's top record at its place, field by field
  // (all but the ones the import stamps), and there are as many.
  static void ExpectSameRecords(TPwdBase& base, const std::string& folder_name) {
    std::vector<TPwdPassword*> originals;
    TPwdFolder* copies = nullptr;
    for (TPwdItem* item : base.GetItems()->Items()) {
      if (!item->IsFolder()) {
        originals.push_back(static_cast<TPwdPassword*>(item));
      } else if (static_cast<TPwdFolder*>(item)->Name() == folder_name) {
        copies = static_cast<TPwdFolder*>(item);
      }
    }
    ASSERT_NE(copies, nullptr) << folder_name;
    const std::vector<TPwdItem*>& imported = copies->GetItems()->Items();
    ASSERT_EQ(imported.size(), originals.size()) << folder_name;
    for (size_t r = 0; r < originals.size(); ++r) {
      for (const auto& field : originals[r]->GetFields()->Fields()) {
        const uint8_t kind = field->Kind();
        if (kind == kKindCreated || kind == kKindModified || kind == kKindModifiedBy) continue;
        auto text = [&](TPwdItem* item) {
          TPwdField* f = static_cast<TPwdPassword*>(item)->GetFields()->FindById(field->Id());
          TFieldBypass bypass(*f);
          return f->GetDisplayText();
        };
        EXPECT_EQ(text(imported[r]), text(originals[r]))
            << folder_name << ", record " << r << ", " << field->Name();
      }
    }
  }
};

TEST_P(ExportImportRoundTripE2eTest, ExportedFilesImportBackAsTheRecordsWere) {
  const std::string scale = GetParam();
  if (scale != "1") environment_["QT_SCALE_FACTOR"] = scale;
  const std::string tag = scale == "1" ? "1x" : scale + "x";
  RegisterDefaultCryptAlgorithms();
  WriteDatabase();
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, *run));
  const std::string csv = root_ + "/records.csv";
  const std::string txt = root_ + "/records.txt";
  ASSERT_NO_FATAL_FAILURE(Export(main, *run, csv));
  ASSERT_NO_FATAL_FAILURE(Export(main, *run, txt));
  ASSERT_NO_FATAL_FAILURE(Import(main, *run, "From csv", csv, "import-csv-" + tag));
  ASSERT_NO_FATAL_FAILURE(Import(main, *run, "From txt", txt, "import-txt-" + tag));
  // Another program's file without titles, imported next, is read from its first line: the
  // start line the exports' titles chose was theirs.
  const std::string plain = root_ + "/plain.csv";
  std::ofstream(plain, std::ios::binary) << "Bank,b\r\nShop,s\r\n";
  const std::string dialog = OpenImport(main, *run, "Plain file", plain);
  ASSERT_FALSE(dialog.empty());
  WaitForState(
      *run,
      [](const std::string& now) {
        return HasLine(now, {"edit \"1\"", "name=StartEdit"}) &&
               HasLine(now, {"combo \"Title\"", "name=ColumnBox0"});
      },
      "the plain file read from its first line");
  SettledScreenshot("import-plain-" + tag);
  SendKeys(dialog, "Return");
  ASSERT_TRUE(WaitWindowGone("Import options")) << run->ErrorOutput();
  const std::string before = RunCommand("sha256sum '" + File() + "'").out;
  SendKeys(main, "ctrl+s");
  ASSERT_TRUE(WaitFor([&] { return RunCommand("sha256sum '" + File() + "'").out != before; }, 10s))
      << run->ErrorOutput();
  EndsCleanly(*run);

  TPwdBase base;
  base.SetFileName(File());
  base.Open(kPassword);
  ExpectSameRecords(base, "From csv");
  ExpectSameRecords(base, "From txt");
  std::vector<std::string> plain_titles;
  for (TPwdItem* item : base.GetItems()->Items()) {
    if (!item->IsFolder() || static_cast<TPwdFolder*>(item)->Name() != "Plain file") continue;
    for (TPwdItem* record : static_cast<TPwdFolder*>(item)->GetItems()->Items()) {
      plain_titles.push_back(
          static_cast<TPwdPassword*>(record)->GetFields()->FindById(0)->GetDisplayText());
    }
  }
  EXPECT_EQ(plain_titles, (std::vector<std::string>{"Bank", "Shop"}));
  base.Close();
}

INSTANTIATE_TEST_SUITE_P(Scales, ExportImportRoundTripE2eTest, ::testing::Values("1", "1.5"),
                         ScaleName);

}  // namespace
}  // namespace pelorin::e2e
