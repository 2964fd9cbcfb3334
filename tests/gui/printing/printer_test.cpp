/*
 * Runs print jobs through the application's one Printer object, aimed at its PDF printer, and
 * reads the resulting files back to check pages, title and permissions. A job goes from BeginDoc
 * through drawing on PageCanvas, with NewPage between pages, to EndDoc or Abort. Dialogs get their
 * answers from callbacks set up before the call that opens them. The fixture frees the shared
 * printer around each test, so that one test's settings do not reach the next.
 */
#include "gui/printing/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/modal_script.h"
#include "gui/drawing/canvas.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"
#include "support/pdf_pages.h"

namespace pelorin::gui {
namespace {

using testing::GuiTest;

// Gives each test a fresh printer that writes to out.pdf in the test's folder, so BeginDoc needs
// no dialog unless a test takes the file name away.
class PrinterTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Also freed before the test, since code that ran earlier in the process may have created the
    // printer already.
    FreeAppPrinter();
    Printer& printer = AppPrinter();
    // The PDF printer is the last entry; counting from the end finds it however many printers the
    // machine has.
    printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
    printer.SetPdfFileName(root_ + "/out.pdf");
  }
  void TearDown() override {
    // The answerers capture locals of the test body by reference, and those are gone by now, so
    // none may stay installed.
    FileDialog::SetAnswerer(nullptr);
    FreeAppPrinter();
    GuiTest::TearDown();
  }
};

TEST_F(PrinterTest, ListsThePdfPrinterLastAndKeepsTheIndexInRange) {
  Printer& printer = AppPrinter();
  const std::vector<std::string> names = printer.Printers();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "PDF file on FILE:");
  const int last = static_cast<int>(names.size()) - 1;
  EXPECT_EQ(printer.PrinterIndex(), last);
  EXPECT_TRUE(printer.IsPdfPrinter());
  // Tries the index just below the range and the one just past it; both must leave the PDF printer
  // selected.
  for (int bad : {-1, last + 1}) {
    printer.SetPrinterIndex(bad);
    EXPECT_EQ(printer.PrinterIndex(), last) << bad;
  }
  // The object is the application's until shut-down frees it.
  EXPECT_EQ(&AppPrinter(), &printer);
}

TEST_F(PrinterTest, LandscapeExchangesThePrintableSides) {
  Printer& printer = AppPrinter();
  EXPECT_EQ(printer.Orientation(), PageOrientation::kPortrait);
  EXPECT_EQ(printer.PaperSize(), (Size{210, 297}));
  const Size portrait_px = printer.PrintableSizePixels();
  const Size portrait_mm = printer.PrintableSizeMillimetres();
  EXPECT_EQ(portrait_mm, (Size{210, 297}));  // a file has no unprintable edges
  EXPECT_GT(portrait_px.height, portrait_px.width);
  printer.SetOrientation(PageOrientation::kLandscape);
  EXPECT_EQ(printer.Orientation(), PageOrientation::kLandscape);
  // Landscape swaps the two sides exactly, in pixels as in millimetres, without rounding them
  // anew.
  EXPECT_EQ(printer.PrintableSizePixels(), (Size{portrait_px.height, portrait_px.width}));
  EXPECT_EQ(printer.PrintableSizeMillimetres(), (Size{portrait_mm.height, portrait_mm.width}));
  // Pixels follow the resolution: 210 mm at the device's dots per inch.
  EXPECT_NEAR(portrait_px.width, 210 * printer.Resolution().width / 25.4, 2);
}

TEST_F(PrinterTest, PrintsEveryPageIntoThePdfFile) {
  Printer& printer = AppPrinter();
  printer.SetTitle("Three pages");
  ASSERT_TRUE(printer.BeginDoc());
  EXPECT_TRUE(printer.Printing());
  for (int page = 0; page < 3; ++page) {
    // BeginDoc has already opened the first page, so three pages take only two calls of NewPage.
    if (page > 0) printer.NewPage();
    printer.PageCanvas().DrawText(40, 40, "Page " + std::to_string(page + 1));
  }
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());
  // The canvas exists only during a job; asking for it afterwards throws instead of returning a
  // stale one.
  EXPECT_THROW(printer.PageCanvas(), std::logic_error);
  const std::string pdf = ReadFile(root_ + "/out.pdf");
  // Searching backwards from position 0 can match only at the very start of the file.
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_EQ(testing::PdfPageCount(pdf), 3);
  // The document's title, in the UTF-16 of PDF text strings.
  std::string title("\xFE\xFF");
  // Each character becomes two bytes, high byte first: after the FE FF mark, 'T' is written as 00
  // 54.
  for (char c : std::string("Three pages")) title += std::string(1, '\0') + c;
  EXPECT_NE(pdf.find(title), std::string::npos);
}

TEST_F(PrinterTest, APrintedFileIsReadableByItsOwnerOnly) {
  namespace fs = std::filesystem;
  Printer& printer = AppPrinter();
  const std::string shared = root_ + "/shared.pdf";
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the mode changes and the print begins.
  std::ofstream(shared) << "old";
  // Readable by others on purpose: printing over the file must narrow 0644 to 0600, not keep the
  // mode it finds.
  fs::permissions(shared, fs::perms(0644));
  for (const std::string& path : {root_ + "/new.pdf", shared}) {
    SCOPED_TRACE(path);
    printer.SetPdfFileName(path);
    ASSERT_TRUE(printer.BeginDoc());
    printer.PageCanvas().DrawText(40, 40, "secret");
    printer.EndDoc();
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(testing::PdfPageCount(ReadFile(path)), 1);
  }
  // A file that cannot be opened: nothing printed, nothing left behind.
  printer.SetPdfFileName(root_ + "/no such folder/out.pdf");
  // A path that cannot be opened throws, whereas a cancelled file dialog makes BeginDoc return
  // false.
  EXPECT_THROW((void)printer.BeginDoc(), std::exception);
  EXPECT_FALSE(printer.Printing());
}

TEST_F(PrinterTest, WithoutAFileNameThePdfPrinterAsksForOne) {
  Printer& printer = AppPrinter();
  printer.SetPdfFileName("");
  int asked = 0;
  // Returning false plays the user cancelling: BeginDoc then reports false and no job is started.
  FileDialog::SetAnswerer([&](const FileDialog&, FileDialogMode mode, std::string&) {
    EXPECT_EQ(mode, FileDialogMode::kSave);
    ++asked;
    return false;
  });
  EXPECT_FALSE(printer.BeginDoc());
  EXPECT_FALSE(printer.Printing());
  const std::string chosen = root_ + "/chosen.pdf";
  // The answer comes back through the path argument, and true accepts it.
  FileDialog::SetAnswerer([&](const FileDialog&, FileDialogMode, std::string& path) {
    ++asked;
    path = chosen;
    return true;
  });
  ASSERT_TRUE(printer.BeginDoc());
  printer.EndDoc();
  EXPECT_EQ(asked, 2);
  // Nothing was drawn, yet the file has one page, the one BeginDoc opened.
  EXPECT_EQ(testing::PdfPageCount(ReadFile(chosen)), 1);
}

TEST_F(PrinterTest, AbortedJobStopsPrinting) {
  Printer& printer = AppPrinter();
  ASSERT_TRUE(printer.BeginDoc());
  printer.Abort();
  EXPECT_FALSE(printer.Printing());
  // A new job can start afterwards.
  ASSERT_TRUE(printer.BeginDoc());
  printer.EndDoc();
  // The second job reuses the same file name; the single page is its own, with nothing added by
  // the aborted job.
  EXPECT_EQ(testing::PdfPageCount(ReadFile(root_ + "/out.pdf")), 1);
}

TEST_F(PrinterTest, SetupDialogAppliesItsChoicesOnlyOnOk) {
  Printer& printer = AppPrinter();
  // Only changes the controls of the dialog; whether the printer takes the choices depends on the
  // button clicked afterwards.
  auto choose = [](Form& form) {
    static_cast<ComboBox*>(form.FindChild("PaperList"))->SetCurrentIndex(1);  // A5
    static_cast<RadioButton*>(form.FindChild("LandscapeButton"))->SetChecked(true);
  };
  // Queued first, because RunSetupDialog does not return until the dialog has been answered.
  QueueModalAnswer([&](Form& form) {
    EXPECT_EQ(form.Caption(), "Print Setup");
    EXPECT_EQ(static_cast<ComboBox*>(form.FindChild("PrinterList"))->CurrentIndex(),
              printer.PrinterIndex());
    choose(form);
    EXPECT_TRUE(ClickButton(form, "Cancel"));
  });
  EXPECT_FALSE(printer.RunSetupDialog(nullptr));
  EXPECT_EQ(printer.Orientation(), PageOrientation::kPortrait);
  EXPECT_EQ(printer.PaperSize(), (Size{210, 297}));
  QueueModalAnswer([&](Form& form) {
    choose(form);
    Render(form, "print_setup");
    EXPECT_TRUE(ClickButton(form, "OK"));
  });
  EXPECT_TRUE(printer.RunSetupDialog(nullptr));
  EXPECT_EQ(printer.Orientation(), PageOrientation::kLandscape);
  // The paper size keeps its upright sides, 148 by 210, in landscape too; only the printable size
  // is turned to 210 by 148.
  EXPECT_EQ(printer.PaperSize(), (Size{148, 210}));
  EXPECT_EQ(printer.PrintableSizeMillimetres(), (Size{210, 148}));
}

}  // namespace
}  // namespace pelorin::gui
