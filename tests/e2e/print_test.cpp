// Printing from the main window: Ctrl+P shows the "Print" dialog over the delivered templates;
// with the PDF file printer chosen, Print asks for the file and writes the records' pages there.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "support/pdf_pages.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";

class PrintE2eTest : public E2eTest {
 protected:
  // The program with a database of its own opened in the tree; the main window or "".
  std::string StartWithDatabase(ProgramRun*& run) {
    RegisterDefaultCryptAlgorithms();
    const std::string folder = root_ + "/data/pelorin/Bases";
    std::filesystem::create_directories(folder);
    {
      TPwdBase base;
      base.SetFileName(folder + "/RJV1.dat");
      base.SetPassword(kPassword);
      base.SetName("Printable");
      base.Save();
    }
    run = &Start();
    const std::string main = WaitForWindow("Pelorin");
    EXPECT_FALSE(main.empty()) << run->ErrorOutput();
    if (main.empty()) return {};
    ExpandWithPassword(main, kPassword, *run);
    return main;
  }

  // Waits (bounded) until the file exists with a complete PDF in it.
  static bool WaitForPdf(const std::string& path, std::string& content) {
    return WaitFor(
        [&] {
          std::ifstream in(path, std::ios::binary);
          content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
          return content.find("%%EOF") != std::string::npos;
        },
        20s);
  }
};

TEST_F(PrintE2eTest, PrintingToThePdfPrinterWritesTheFile) {
  ProgramRun* run = nullptr;
  const std::string main = StartWithDatabase(run);
  ASSERT_FALSE(main.empty());
  SendKeys(main, "ctrl+p");
  const std::string dialog = WaitForWindow("Print");
  ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  SettledScreenshot("1-print-dialog");
  // From the report list back to the printer list, and its last printer: the PDF file.
  SendKeys(dialog, "shift+Tab shift+Tab End");
  SettledScreenshot("2-pdf-printer-chosen");
  SendKeys(dialog, "Return");
  const std::string chooser = WaitForWindow("Print to file");
  ASSERT_FALSE(chooser.empty()) << run->ErrorOutput();
  const std::string pdf = root_ + "/records.pdf";
  SendKeys(chooser, "ctrl+a");
  Xdo("windowfocus --sync " + chooser + " type --delay 5 '" + pdf + "'");
  SendKeys(chooser, "Return");
  std::string content;
  ASSERT_TRUE(WaitForPdf(pdf, content)) << run->ErrorOutput();
  EXPECT_GE(pelorin::testing::PdfPageCount(content), 1);
  EXPECT_TRUE(WaitWindowGone("Print"));
  EndsCleanly(*run);
}

// A database of the default fields with a record whose description has lines of its own, as the
// record window stores them (bare LFs), printed with the delivered "List of records" to the PDF
// file printer: the PDF says every line of the description, every column title and the page
// header whole, and only its owner may read it.
class PrintedListE2eTest : public PrintE2eTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(PrintedListE2eTest, TheListOfADefaultDatabaseHasEveryColumnAndEveryLine) {
  const std::string scale = GetParam();
  if (scale != "1") environment_["QT_SCALE_FACTOR"] = scale;
  RegisterDefaultCryptAlgorithms();
  const std::string folder = root_ + "/data/pelorin/Bases";
  std::filesystem::create_directories(folder);
  // Lines short enough for the column: each stands whole on a printed line of its own.
  const std::vector<std::string> description = {"First notes", "Second, after LF", "Third"};
  {
    TPwdBase base;
    base.SetFileName(folder + "/RJV1.dat");
    base.SetPassword(kPassword);
    base.SetName("Printable");
    auto* record =
        static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TPwdFieldsList& fields = *record->GetFields();
    fields.FindByName("Title")->SetAsText("Mail account");
    fields.FindByName("User name")->SetAsText("ann@example.org");
    fields.FindByName("Password")->SetAsText("pw-S3cret");
    fields.FindByName("Description")
        ->SetAsText(description[0] + "\n" + description[1] + "\n" + description[2]);
    fields.FindByName("Expire on")->SetAsDateTime(47848.5);
    record->Post();
    base.Save();
  }
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, run));
  SendKeys(main, "ctrl+p");
  const std::string dialog = WaitForWindow("Print");
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  // From the report list back to the printer list, and its last printer: the PDF file.
  SendKeys(dialog, "shift+Tab shift+Tab End");
  SettledScreenshot("list-print-dialog");
  WaitForState(
      run,
      [](const std::string& report) {
        return HasLine(report, {"combo \"PDF file on FILE:\""}) &&
               HasLine(report, {"combo \"List of records\""});
      },
      "the PDF file printer and the list chosen");
  SendKeys(dialog, "Return");
  const std::string chooser = WaitForWindow("Print to file");
  ASSERT_FALSE(chooser.empty()) << run.ErrorOutput();
  const std::string pdf = root_ + "/list.pdf";
  SendKeys(chooser, "ctrl+a");
  Xdo("windowfocus --sync " + chooser + " type --delay 5 '" + pdf + "'");
  SendKeys(chooser, "Return");
  std::string content;
  ASSERT_TRUE(WaitForPdf(pdf, content)) << run.ErrorOutput();
  EXPECT_TRUE(WaitWindowGone("Print"));
  EndsCleanly(run);
  EXPECT_EQ(std::filesystem::status(pdf).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const CommandOutput text = RunCommand("pdftotext -layout " + ShellQuoted(pdf) + " -");
  ASSERT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("Confidential."), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Page 1"), std::string::npos) << text.out;
  for (const TDbFieldDescRec& field : kDefaultFields) {
    EXPECT_NE(text.out.find(field.Name), std::string::npos) << field.Name << "\n" << text.out;
  }
  for (const std::string& line : description) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  EXPECT_NE(text.out.find("pw-S3cret"), std::string::npos) << text.out;
  // The pages as pictures beside the screenshots, for a person to look at.
  EXPECT_EQ(
      RunCommand("pdftoppm -png -r 96 " + ShellQuoted(pdf) + " " +
                 ShellQuoted(std::string(PELORIN_E2E_SCREENSHOTS) +
                             "/PrintedListE2eTest.TheListOfADefaultDatabase-" + scale + "x-page"))
          .exit_code,
      0);
}

INSTANTIATE_TEST_SUITE_P(Scales, PrintedListE2eTest, ::testing::Values("1", "1.5"), ScaleName);

TEST_F(PrintE2eTest, TheDialogAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  ProgramRun* run = nullptr;
  const std::string main = StartWithDatabase(run);
  ASSERT_FALSE(main.empty());
  SendKeys(main, "ctrl+p");
  const std::string dialog = WaitForWindow("Print");
  ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  SettledScreenshot("print-dialog-1.5x");
  SendKeys(dialog, "Escape");
  EXPECT_TRUE(WaitWindowGone("Print"));
  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
