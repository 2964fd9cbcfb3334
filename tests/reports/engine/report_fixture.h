#pragma once

#include <memory>
#include <string>

#include "gui/forms/form.h"
#include "gui/printing/printer.h"
#include "gui/printing/report_page.h"
#include "reports/engine/report.h"
#include "reports/engine/report_cells.h"
#include "support/offscreen_test.h"

namespace pelorin::reports::testing_support {

// A report on a printer of its own that writes "report.pdf" in the test's folder, and a hidden
// form that holds the bands.
class ReportTest : public pelorin::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    printer = std::make_unique<gui::Printer>();
    printer->SetPrinterIndex(static_cast<int>(printer->Printers().size()) - 1);
    pdf_path = root_ + "/report.pdf";
    printer->SetPdfFileName(pdf_path);
    report = std::make_unique<TReport>();
    report->SetPrinter(printer.get());
    bands = gui::NewForm(nullptr, "Bands");
  }
  void TearDown() override {
    report.reset();
    bands.reset();
    printer.reset();
    OffscreenTest::TearDown();
  }

  // A cell panel of the given size on the band form.
  gui::Panel& Band(int width, int height, uint8_t borders = kBordersAll) {
    gui::Panel* band = NewCellPanel(*bands, borders);
    band->SetSize(width, height);
    return *band;
  }

  // The page rendered at its own size.
  gui::Image PageImage(int index) {
    gui::ReportPage& page = report->PageMetafile(index);
    return page.Render(page.PageSize().width, page.PageSize().height);
  }

  static bool IsInk(uint32_t argb) { return (argb & 0xFFFFFF) != 0xFFFFFF; }

  // The first column of row y with ink, or -1.
  static int FirstInkX(const gui::Image& image, int y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (IsInk(image.Pixel(x, y))) return x;
    }
    return -1;
  }

  static int LastInkX(const gui::Image& image, int y) {
    for (int x = image.Width() - 1; x >= 0; --x) {
      if (IsInk(image.Pixel(x, y))) return x;
    }
    return -1;
  }

  std::unique_ptr<gui::Printer> printer;
  std::unique_ptr<TReport> report;
  std::unique_ptr<gui::Form> bands;
  std::string pdf_path;
};

}  // namespace pelorin::reports::testing_support
