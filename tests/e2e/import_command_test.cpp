// "Import from file..." from the main window's menu: the file is chosen in the file dialog,
// the "Import options" dialog shows it as a grid (looked at at the normal and at 1.5 times the
// size), the delimiter is typed, and OK puts its rows as records and folders into the selected
// database, which then saves them.
#include <filesystem>
#include <fstream>
#include <string>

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

const std::string kPassword = "e2e password";

class ImportCommandTest : public E2eTest {
 protected:
  std::string File() const { return root_ + "/data/pelorin/Bases/RJV1.dat"; }
  std::string Csv() const { return root_ + "/records.csv"; }

  void WriteFiles() {
    WriteVault(File(), kPassword);
    std::ofstream out(Csv(), std::ios::binary);
    out << "Title;User name;Account\r\n>>>\r\n"
           "Alpha;ann;a-1\r\n"
           "\r\n[Mail]\r\n"
           "Beta;bob;\"b;2\"\r\n"
           "\r\n[Mail\\Work]\r\n"
           "Gamma;carl;c-3\r\n";
  }

  // The main window once its tree stands still, with the database opened and selected.
  std::string StartWithVault(ProgramRun*& run) {
    run = &Start();
    const std::string main = WaitForWindow("Pelorin");
    EXPECT_FALSE(main.empty()) << run->ErrorOutput();
    if (main.empty()) return {};
    SettledScreenshot("start");
    ExpandWithPassword(main, kPassword, *run);
    return main;
  }

  // Ctrl+I, then the CSV file typed into the file dialog: the options dialog's window, or "".
  std::string OpenImport(const std::string& main, ProgramRun& run) {
    SendKeys(main, "ctrl+i");
    const std::string chooser = WaitForWindow("Import from file");
    EXPECT_FALSE(chooser.empty()) << run.ErrorOutput();
    if (chooser.empty()) return {};
    SendKeys(chooser, "ctrl+a");
    Xdo("windowfocus --sync " + chooser + " type --delay 5 '" + Csv() + "'");
    SendKeys(chooser, "Return");
    EXPECT_TRUE(WaitWindowGone("Import from file"));
    return WaitForWindow("Import options");
  }

  // The files written, the program started with the database open, and the options dialog
  // opened on the CSV file.
  void OpenDialog(ProgramRun*& run, std::string& main, std::string& dialog) {
    WriteFiles();
    main = StartWithVault(run);
    ASSERT_FALSE(main.empty());
    dialog = OpenImport(main, *run);
    ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  }
};

TEST_F(ImportCommandTest, TheRowsOfAChosenFileBecomeRecordsAndFolders) {
  ProgramRun* run = nullptr;
  std::string main, dialog;
  ASSERT_NO_FATAL_FAILURE(OpenDialog(run, main, dialog));
  // The delimiter the file is written with is offered, and the columns take the fields their
  // titles name; the box has the focus: "," makes one column, ";" three again.
  auto columns_of = [&](const std::string& delimiter, bool three) {
    return WaitForState(
        *run,
        [&](const std::string& report) {
          return HasLine(report, {"combo " + Quoted(delimiter), "name=DelimiterBox"}) &&
                 HasLine(report, {"name=ColumnBox2"}) == three;
        },
        "the grid split by " + delimiter);
  };
  const std::string detected = columns_of(";", true);
  EXPECT_TRUE(HasLine(detected, {"combo \"Account\"", "name=ColumnBox2"})) << detected;
  SettledScreenshot("1-import-options-detected");
  SendKeys(dialog, "ctrl+a comma");
  columns_of(",", false);
  SettledScreenshot("1-import-options-comma");
  SendKeys(dialog, "ctrl+a semicolon");
  columns_of(";", true);
  SettledScreenshot("2-import-options-semicolon");
  SendKeys(dialog, "Return");
  ASSERT_TRUE(WaitWindowGone("Import options")) << run->ErrorOutput();
  SettledScreenshot("3-imported");
  const std::string before = RunCommand("sha256sum '" + File() + "'").out;
  SendKeys(main, "ctrl+s");
  ASSERT_TRUE(WaitFor([&] { return RunCommand("sha256sum '" + File() + "'").out != before; }, 10s))
      << run->ErrorOutput();
  EndsCleanly(*run);

  RegisterDefaultCryptAlgorithms();
  TPwdBase base;
  base.SetFileName(File());
  base.Open(kPassword);
  auto title = [](TPwdItem* item) {
    auto* record = static_cast<TPwdPassword*>(item);
    TPwdField* field = record->GetFields()->FindByName("Title");
    TFieldBypass bypass(*field);
    return field->GetDisplayText() + "/" + [&] {
      TPwdField* account = record->GetFields()->FindByName("Account");
      TFieldBypass b(*account);
      return account->GetDisplayText();
    }();
  };
  std::string tree;
  for (TPwdItem* item : base.GetItems()->Items()) {
    if (!item->IsFolder()) {
      tree += "<root> " + title(item) + "\n";
      continue;
    }
    auto* folder = static_cast<TPwdFolder*>(item);
    for (TPwdItem* child : folder->GetItems()->Items()) {
      if (!child->IsFolder()) {
        tree += folder->Name() + " " + title(child) + "\n";
        continue;
      }
      auto* sub = static_cast<TPwdFolder*>(child);
      for (TPwdItem* leaf : sub->GetItems()->Items()) {
        tree += folder->Name() + "\\" + sub->Name() + " " + title(leaf) + "\n";
      }
    }
  }
  // The root lists its folders (Mail, Bank) before the record added after them.
  EXPECT_EQ(tree, "Mail Beta/b;2\nMail\\Work Gamma/c-3\n<root> Alpha/a-1\n");
  base.Close();
}

TEST_F(ImportCommandTest, TheDialogAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  ProgramRun* run = nullptr;
  std::string main, dialog;
  ASSERT_NO_FATAL_FAILURE(OpenDialog(run, main, dialog));
  SendKeys(dialog, "ctrl+a semicolon");
  SettledScreenshot("import-options-1.5x");
  EXPECT_GE(WindowGeometry(dialog).width, 612 * 3 / 2 - 2);
  SendKeys(dialog, "Escape");
  ASSERT_TRUE(WaitWindowGone("Import options")) << run->ErrorOutput();
  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
