// Printing from the main window: Ctrl+P shows the "Print" dialog over the delivered templates;
// with the PDF file printer chosen, Print asks for the file and writes the records' pages there.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "database/file/pwd_base.h"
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
