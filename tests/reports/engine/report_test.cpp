/*
 * Checks the report engine from its defaults and paper sizes through page breaks, band alignment
 * and cell painting to the finished PDF. Bands are added to a report from the fixture, and the
 * results are read back as layout numbers, as pixels of a page image, as texts recorded in a
 * page's metafile or as the page count of the PDF. Layout works in pixels at kScreenDpi while page
 * images have the printer's resolution, so pixel checks either scale by the ratio of the two or
 * skip when they differ. The handlers set on the report hold references to locals of the test, so
 * they may run only while its body does.
 */
#include "reports/engine/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "report_fixture.h"
#include "reports/report_services_impl.h"
#include "support/pdf_pages.h"

namespace pelorin::reports {
namespace {

using testing_support::ReportTest;

// Pixels are mm / 25.4 * 96, rounded to the nearest: 210 gives 793.7, so 794; 297 gives 1122.5, so
// 1123; 5 gives 18.9, so 19.
constexpr int kA4WidthPx = 794;    // 210 mm at 96 dpi
constexpr int kA4HeightPx = 1123;  // 297 mm
constexpr int kMarginPx = 19;      // 5 mm

TEST_F(ReportTest, StartsWithTheDefaults) {
  EXPECT_EQ(report->Title, "Report 1");
  EXPECT_EQ(report->DefaultFontHeight, -12);
  // Margins are kept in hundredths of a millimetre: 500 is 5 mm, which MarginsPx() turns into 19.
  EXPECT_EQ(report->Margins(), (gui::Rect{500, 500, 500, 500}));
  EXPECT_EQ(report->PaperSize(), kPaperA4);
  // The custom size is 270 high, not 297, yet the page below is 1123 pixels high: while the paper
  // code is A4, the page size does not come from here.
  EXPECT_EQ(report->CustomSize(), (gui::Size{210, 270}));
  EXPECT_EQ(report->PageCount(), 0);
  EXPECT_EQ(report->PageSizePx(), (gui::Size{kA4WidthPx, kA4HeightPx}));
  EXPECT_EQ(report->MarginsPx(), (gui::Rect{kMarginPx, kMarginPx, kMarginPx, kMarginPx}));
}

TEST_F(ReportTest, PaperSizesGetTheirCodes) {
  struct Case {
    int width, height;
    uint8_t code;
    gui::Size px;
  };
  // A code needs an exact match in whole millimetres and in portrait order: 211 x 297 and 297 x
  // 210 both become custom. The pixel sizes round each side on its own, as 216 mm gives 816.4 and
  // so 816, and 280 mm gives 1058.3 and so 1058.
  const Case cases[] = {
      {210, 297, kPaperA4, {794, 1123}},     {148, 210, kPaperA5, {559, 794}},
      {105, 148, kPaperA6, {397, 559}},      {297, 420, kPaperA3, {1123, 1587}},
      {216, 280, kPaperLetter, {816, 1058}}, {211, 297, kPaperCustom, {797, 1123}},
      {297, 210, kPaperCustom, {1123, 794}}};
  for (const Case& c : cases) {
    report->SetPaperSize(c.width, c.height);
    EXPECT_EQ(report->PaperSize(), c.code) << c.width << " x " << c.height;
    // The millimetres are stored even when they match a named paper, so the custom size follows
    // every call.
    EXPECT_EQ(report->CustomSize(), (gui::Size{c.width, c.height}));
    EXPECT_EQ(report->PageSizePx(), c.px) << c.width << " x " << c.height;
  }
}

TEST_F(ReportTest, LandscapeExchangesThePageSides) {
  // Only the printer is told of the orientation; the report picks it up from there when asked for
  // its page size.
  printer->SetOrientation(gui::PageOrientation::kLandscape);
  EXPECT_EQ(report->PageSizePx(), (gui::Size{kA4HeightPx, kA4WidthPx}));
  // Margins are not turned with the page: the 1700 stays in third place. 10 mm is 37.8 pixels, so
  // 38, and 17 mm is 64.3, so 64.
  report->SetMargins(gui::Rect{1000, 1000, 1700, 1000});
  EXPECT_EQ(report->MarginsPx(), (gui::Rect{38, 38, 64, 38}));
}

TEST_F(ReportTest, BandsFillPagesAndOverflowStartsANewOne) {
  gui::Panel& header = Band(200, 30);
  gui::Panel& body = Band(200, 100);
  int headers = 0;
  // AddBand is called again from inside the handler, so the report has to know that it is already
  // starting a page. InNewPage() exposes that state.
  report->OnNewPage = [&](TReport& r) {
    EXPECT_TRUE(r.InNewPage());
    ++headers;
    r.AddBand(header, gui::kBandAtLeft);
  };
  // The first band starts page 1, with its header.
  report->AddBand(body, gui::kBandAtLeft);
  EXPECT_EQ(report->PageCount(), 1);
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(report->CurX(), kMarginPx);
  // The band lands below the header its own page break caused: 19 + 30 + 100 = 149.
  EXPECT_EQ(report->CurY(), kMarginPx + 30 + 100);
  EXPECT_EQ(report->BottomLimit(), kA4HeightPx - kMarginPx);
  // Ten bodies fit below a header: (1104 - 49) / 100.
  for (int i = 1; i < 25; ++i) report->AddBand(body, gui::kBandAtLeft);
  // 25 bodies in all are split 10, 10 and 5, so the third page ends at 19 + 30 + 500 = 549.
  EXPECT_EQ(report->PageCount(), 3);
  EXPECT_EQ(headers, 3);
  EXPECT_EQ(report->CurY(), kMarginPx + 30 + 5 * 100);
  // A band taller than a whole page gets a page of its own and runs past the bottom margin.
  gui::Panel& tall = Band(200, 2000);
  report->AddBand(tall, gui::kBandAtLeft);
  // The count rises by one only. A band that does not fit even on a fresh page must still be
  // placed there, or the search for room would never end.
  EXPECT_EQ(report->PageCount(), 4);
  EXPECT_EQ(report->CurY(), kMarginPx + 30 + 2000);
  report->AddBand(body, gui::kBandAtLeft);
  // The position was left at 2049, far below the limit of 1104, so the next band breaks the page
  // at once.
  EXPECT_EQ(report->PageCount(), 5);
  // NewPage moves to the top margin and runs the header again.
  report->NewPage();
  EXPECT_EQ(report->PageCount(), 6);
  EXPECT_EQ(headers, 6);
  EXPECT_EQ(report->CurY(), kMarginPx + 30);
}

TEST_F(ReportTest, AHeaderThatOverflowsStartsAPageWithoutAnotherHeader) {
  gui::Panel& header = Band(200, 2000);
  int headers = 0;
  // The header is higher than the page, so adding it overflows while the page is still being
  // started. Were the handler called for that page too, it would add the same header and overflow
  // again without end.
  report->OnNewPage = [&](TReport& r) {
    ++headers;
    r.AddBand(header, gui::kBandAtLeft);
  };
  report->AddBand(Band(200, 10), gui::kBandAtLeft);
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(report->PageCount(), 2);
}

TEST_F(ReportTest, AlignmentPlacesTheBandOnThePage) {
  struct Case {
    uint8_t alignment;
    int left, right;  // ink columns of the band's border lines, inclusive
  };
  const int w = 100;
  // With w = 100 the inclusive columns are 19 to 118 at the left, 347 to 446 centred, 694 to 793
  // at the right, and 19 to 774 at full width.
  const Case cases[] = {
      {gui::kBandAtLeft, kMarginPx, kMarginPx + w - 1},
      {gui::kBandCentred, (kA4WidthPx - w) / 2, (kA4WidthPx - w) / 2 + w - 1},
      // On the paper's edge: the margins do not count.
      {gui::kBandAtRight, kA4WidthPx - w, kA4WidthPx - 1},
      // Stretched to the right margin for the painting only.
      {gui::kBandFullWidth, kMarginPx, kA4WidthPx - kMarginPx - 1},
  };
  // Layout pixels times sx are pixels of the page image.
  const double sx = printer->Resolution().width / static_cast<double>(kScreenDpi);
  for (const Case& c : cases) {
    report->ClearPages();
    gui::Panel& band = Band(w, 40);
    report->AddBand(band, c.alignment);
    // Checked after every alignment, but it matters for the full width: the band is widened while
    // it is painted and must have its own width again afterwards.
    EXPECT_EQ(band.Width(), w);
    EXPECT_EQ(report->CurY(), kMarginPx + 40);
    const gui::Image page = PageImage(0);
    // A row through the middle of the 40-pixel band, away from its top and bottom lines, so the
    // ink found is that of the side lines.
    const int y = static_cast<int>(std::lrint((kMarginPx + 20) * sx));
    EXPECT_EQ(FirstInkX(page, y), static_cast<int>(std::lrint(c.left * sx))) << +c.alignment;
    // The right column is inclusive, so its far edge is scaled and one device pixel taken off. At
    // 600 dpi sx is 6.25, and column 118 ends at 119 * 6.25 = 743.75, rounded to 744, so the last
    // ink is at 743.
    EXPECT_EQ(LastInkX(page, y), static_cast<int>(std::lrint((c.right + 1) * sx)) - 1)
        << +c.alignment;
  }
  // Any other alignment paints nothing and leaves the position, though it starts the page.
  report->ClearPages();
  report->AddBand(Band(w, 40), 7);
  EXPECT_EQ(report->PageCount(), 1);
  EXPECT_EQ(report->CurY(), kMarginPx);
  // -1 stands for a row without ink.
  EXPECT_EQ(FirstInkX(PageImage(0), kMarginPx + 20), -1);
}

TEST_F(ReportTest, CellsDrawTheirBordersInTheFontColour) {
  report->SetPrinter(printer.get());
  gui::Panel& band = Band(300, 60, 0);
  gui::Panel* framed = NewCellPanel(band, kBordersAll);
  framed->SetBounds(10, 10, 100, 40);
  framed->SetMargin(2);  // the border width
  framed->SetTextColor(gui::Rgb(255, 0, 0));
  gui::Panel* plain = NewCellPanel(band, 0);
  plain->SetBounds(150, 10, 100, 40);
  plain->SetColor(gui::Rgb(0, 0, 255));
  gui::Panel* top_only = NewCellPanel(band, kBorderTop);
  top_only->SetBounds(260, 10, 30, 40);
  report->AddBand(band, gui::kBandAtLeft);
  const double sx = printer->Resolution().width / static_cast<double>(kScreenDpi);
  if (sx != 1.0) GTEST_SKIP() << "pixel positions assume a printer at the layout resolution";
  const gui::Image page = PageImage(0);
  // Cell positions count from the band, which itself starts at the margins: 19 + 10 = 29. The mask
  // in the checks below drops the top byte of a pixel and leaves its colour.
  const int x0 = kMarginPx + 10;
  const int y0 = kMarginPx + 10;
  const int mid = y0 + 20;
  // Two red pixels on each side, white inside.
  for (int x : {x0, x0 + 1, x0 + 98, x0 + 99})
    EXPECT_EQ(page.Pixel(x, mid) & 0xFFFFFF, 0xFF0000u) << x;
  // These are the innermost pixels next to the side lines, so a border of three pixels would fail
  // here.
  for (int x : {x0 + 2, x0 + 97}) EXPECT_EQ(page.Pixel(x, mid) & 0xFFFFFF, 0xFFFFFFu) << x;
  EXPECT_EQ(page.Pixel(x0 + 50, y0 + 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(page.Pixel(x0 + 50, y0 + 2) & 0xFFFFFF, 0xFFFFFFu);
  // The cell is 40 high, so its bottom line covers rows 38 and 39.
  EXPECT_EQ(page.Pixel(x0 + 50, y0 + 38) & 0xFFFFFF, 0xFF0000u);
  // No borders: the background reaches the edges.
  const int x1 = kMarginPx + 150;
  for (int x : {x1, x1 + 99}) EXPECT_EQ(page.Pixel(x, mid) & 0xFFFFFF, 0x0000FFu) << x;
  // Only the top line: one black row.
  const int x2 = kMarginPx + 260;
  // This cell got neither a margin nor a text colour, so its line is one pixel thick and black.
  EXPECT_EQ(page.Pixel(x2 + 15, y0) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(page.Pixel(x2 + 15, y0 + 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(page.Pixel(x2, mid) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ReportTest, CaptionsStayInsideTheBordersAndMargins) {
  gui::Panel& band = Band(300, 40, 0);
  gui::Label* cell = NewLabelCell(band, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", kBordersAll);
  cell->SetAutoSize(false);
  cell->SetBounds(20, 0, 100, 40);
  cell->SetMargin(2);
  report->AddBand(band, gui::kBandAtLeft);
  if (printer->Resolution().width != kScreenDpi) GTEST_SKIP() << "positions at layout resolution";
  const gui::Image page = PageImage(0);
  const int left = kMarginPx + 20;
  // Text rows: find ink between the lines; it keeps the 2-pixel line plus the 4-pixel margin.
  int first_text = -1;
  int last_text = -1;
  // The scan leaves out the border lines on all four sides, since their ink would count as text.
  for (int y = kMarginPx + 3; y < kMarginPx + 37; ++y) {
    for (int x = left + 2; x < left + 98; ++x) {
      if (!IsInk(page.Pixel(x, y))) continue;
      first_text = first_text < 0 ? x : std::min(first_text, x);
      last_text = std::max(last_text, x);
    }
  }
  // Without this a caption that is not painted at all would pass the check of the right limit, as
  // last_text would still be -1.
  ASSERT_GE(first_text, 0);
  EXPECT_GE(first_text, left + 2 + 4);
  EXPECT_LE(last_text, left + 100 - 2 - 4 - 1);
}

TEST_F(ReportTest, EveryLineOfAValueIsMeasuredAndPrintedInItsCell) {
  // As the record walker does: the cell gets the height its text is measured at.
  ReportServicesImpl services;
  gui::Panel& band = Band(300, 20, 0);
  gui::Label* cell = NewWordWrapLabelCell(band, "", 0);
  cell->SetAutoSize(false);
  cell->SetFont(gui::FontSpec{"Arial", -11});
  cell->SetBounds(10, 0, 280, 20);
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"first\nsecond\nthird", {"first", "second", "third"}},
      {"windows\r\nlines\rold mac", {"windows", "lines", "old mac"}},
      {"empty\n\nbetween", {"empty", "between"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    report->ClearPages();
    cell->SetText(c.text);
    // The text keeps 4 pixels free on either side, so 272 of the 280 are left. Measuring at
    // another width than the printing uses could wrap differently and give a height that cuts
    // lines off.
    gui::Rect rect{4, 0, cell->Width() - 4, 0};
    const int height = services.DrawWrappedText(cell->Font(), c.text, rect,
                                                gui::kDrawCalcRect | gui::kDrawWordBreak);
    cell->SetHeight(height);
    // The band has to grow with its cell, or lines below its old height of 20 would be lost.
    band.SetHeight(height);
    report->AddBand(band, gui::kBandAtLeft);
    const std::vector<gui::DrawnText> drawn = report->PageMetafile(0).DrawnTexts();
    std::vector<std::string> texts;
    int previous_top = -1;
    for (const gui::DrawnText& text : drawn) {
      texts.push_back(text.text);
      // Each line is printed whole, below the one before.
      EXPECT_EQ(text.visible, text.bounds) << text.text;
      EXPECT_GT(text.bounds.top, previous_top) << text.text;
      previous_top = text.bounds.top;
    }
    // An empty line records no text, so the third case gives two texts for its three lines.
    EXPECT_EQ(texts, c.lines);
  }
}

TEST_F(ReportTest, PrintsEveryPageIntoAPdf) {
  gui::Panel& body = Band(300, 400);
  body.SetText("A band");
  report->Title = "Three-page report";
  int builds = 0;
  report->OnBuild = [&](TReport& r) {
    ++builds;
    // (1104 - 19) / 400 leaves room for two bands, so seven of them take four pages.
    for (int i = 0; i < 7; ++i) r.AddBand(body, gui::kBandFullWidth);  // two per page
  };
  int asked = 0;
  report->OnBeforePrint = [&](TReport&, bool& go_on) {
    ++asked;
    EXPECT_TRUE(go_on);
  };
  report->Print();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(report->PageCount(), 4);
  EXPECT_EQ(testing::PdfPageCount(ReadFile(pdf_path)), 4);
  EXPECT_FALSE(printer->Printing());
  // A part of the pages, as one job of its own.
  report->PrintPages(1, 2);
  // Page numbers count from 0 and both ends are included, so 1 to 2 is two pages. The new job
  // replaces the file of the one before.
  EXPECT_EQ(testing::PdfPageCount(ReadFile(pdf_path)), 2);
  // PrintPages asks OnBeforePrint as Print does.
  EXPECT_EQ(asked, 2);
}

TEST_F(ReportTest, AThousandBandsOfTwoCellsPrint) {
  gui::Panel& band = Band(600, 40, 0);
  gui::Label* caption = NewLabelCell(band, "Caption", kBordersAll);
  caption->SetAutoSize(false);
  caption->SetBounds(0, 0, 200, 40);
  gui::Label* value = NewWordWrapLabelCell(band, "", kBordersAll);
  value->SetAutoSize(false);
  value->SetBounds(200, 0, 400, 40);
  report->OnBuild = [&](TReport& r) {
    for (int i = 0; i < 1000; ++i) {
      value->SetText("Value number " + std::to_string(i) + " with some words that wrap");
      r.AddBand(band, gui::kBandAtLeft);
    }
  };
  // 37 full pages hold 999 bands, so the last of the thousand stands alone on page 38.
  report->Print();
  // 27 bands of 40 pixels fit between the margins: (1104 - 19) / 40.
  EXPECT_EQ(report->PageCount(), 38);
  EXPECT_EQ(testing::PdfPageCount(ReadFile(pdf_path)), 38);
}

TEST_F(ReportTest, NothingIsPrintedWhenRefusedOrEmpty) {
  gui::Panel& body = Band(300, 40);
  report->OnBuild = [&](TReport& r) { r.AddBand(body, gui::kBandAtLeft); };
  report->OnBeforePrint = [](TReport&, bool& go_on) { go_on = false; };
  report->Print();
  // The refusal comes after the build, so the page exists although no file does.
  EXPECT_EQ(report->PageCount(), 1);
  EXPECT_FALSE(FileExists(pdf_path));
  // A build that makes no page prints nothing and asks nothing.
  int asked = 0;
  report->OnBuild = [](TReport&) {};
  report->OnBeforePrint = [&](TReport&, bool&) { ++asked; };
  report->Print();
  // Print starts a build from no pages: the one left by the refused print is gone.
  EXPECT_EQ(report->PageCount(), 0);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(FileExists(pdf_path));
}

TEST_F(ReportTest, WithoutABuildThePagesThereArePrinted) {
  gui::Panel& body = Band(300, 40);
  report->AddBand(body, gui::kBandAtLeft);
  report->NewPage();
  report->AddBand(body, gui::kBandAtLeft);
  // With no OnBuild set, Print keeps the pages already made instead of starting over.
  report->Print();
  EXPECT_EQ(report->PageCount(), 2);
  EXPECT_EQ(testing::PdfPageCount(ReadFile(pdf_path)), 2);
  // A played page is closed: it cannot be drawn into any more.
  EXPECT_FALSE(report->PageMetafile(0).Recording());
  // Pages are numbered from 0, so 2 is the first index past the end.
  EXPECT_THROW(report->PageMetafile(2), std::out_of_range);
}

TEST_F(ReportTest, AFailingBuildEndsThePrintJobAndRestoresTheBand) {
  gui::Panel& body = Band(300, 40);
  // The exception passes through AddBand while the page is being started and the band is to be
  // stretched, so both states have to be undone on the way out.
  report->OnNewPage = [&](TReport&) { throw std::runtime_error("header failed"); };
  EXPECT_THROW(report->AddBand(body, gui::kBandFullWidth), std::runtime_error);
  // Had the flag stayed set, later pages would be started as if from within a header, without
  // running OnNewPage.
  EXPECT_FALSE(report->InNewPage());
  EXPECT_EQ(body.Width(), 300);
  report->OnNewPage = nullptr;
  report->AddBand(body, gui::kBandAtLeft);
  report->OnBeforePrint = [&](TReport&, bool&) {};
  // The folder does not exist, so the failure comes from the printing itself, after a handler that
  // did not refuse.
  printer->SetPdfFileName(root_ + "/missing-folder/report.pdf");
  EXPECT_THROW(report->PrintPages(0, report->PageCount() - 1), std::runtime_error);
  // The failed job must be ended, or the printer would still count as busy for the next one.
  EXPECT_FALSE(printer->Printing());
}

}  // namespace
}  // namespace pelorin::reports
