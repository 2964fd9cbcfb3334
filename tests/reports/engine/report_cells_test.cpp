/*
 * Checks the cells that reports are built from: the style and defaults their constructors set, the
 * wiping of their texts, and the font height they take from the report. The cells hang on the
 * fixture's hidden form. The font test goes further, adding a band to the report, rendering the
 * page and measuring the painted pixels.
 */
#include "reports/engine/report_cells.h"

#include <gtest/gtest.h>

#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "report_fixture.h"

namespace pelorin::reports {
namespace {

using testing_support::ReportTest;

TEST_F(ReportTest, CellConstructorsStyleTheirControls) {
  gui::Panel* panel = NewCellPanel(*bands, kBorderLeft | kBorderBottom);
  gui::Label* label = NewLabelCell(*panel, "Name", kBordersAll);
  gui::Label* wrapping = NewWordWrapLabelCell(*panel, "Notes", 0);
  EXPECT_EQ(panel->Width(), 400);
  EXPECT_EQ(panel->Height(), 40);
  EXPECT_TRUE(label->AutoSize());
  EXPECT_FALSE(label->WordWrap());
  EXPECT_TRUE(wrapping->WordWrap());
  EXPECT_EQ(wrapping->Text(), "Notes");
  struct Case {
    gui::Control* cell;
    uint8_t borders;
  };
  for (const Case& c :
       {Case{panel, kBorderLeft | kBorderBottom}, Case{label, kBordersAll}, Case{wrapping, 0}}) {
    const TCellStyle* style = CellStyleOf(*c.cell);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Borders, c.borders);
    EXPECT_EQ(style->MarginLeft, 4);
    EXPECT_EQ(style->MarginTop, 0);
    EXPECT_EQ(style->MarginRight, 4);
    EXPECT_EQ(style->MarginBottom, 0);
    EXPECT_EQ(c.cell->GetColor(), gui::Rgb(255, 255, 255));
    EXPECT_EQ(c.cell->Margin(), 1);
  }
  // Styling again replaces the style.
  ApplyCellStyle(*label, kBorderTop);
  // The label had all borders before; only the top one is left, so styles are not merged.
  EXPECT_EQ(CellStyleOf(*label)->Borders, kBorderTop);
  // The form was never styled as a cell, and the lookup answers null for it.
  EXPECT_EQ(CellStyleOf(*bands), nullptr);
}

TEST_F(ReportTest, TheValuesOfCellsAreWipedOutOfTheBands) {
  gui::Panel* band = NewCellPanel(*bands, 0);
  band->SetText("band caption");
  gui::Label* value = NewWordWrapLabelCell(*band, "a printed password", 0);
  gui::Panel* inner = NewCellPanel(*band, 0);
  gui::Label* deeper = NewLabelCell(*inner, "another value", 0);
  // Wiping starts at the form and has to reach each depth: the band, its label, the panel inside
  // the band and the label inside that panel.
  WipeCellTexts(*bands);
  for (gui::Control* cell : std::initializer_list<gui::Control*>{band, value, inner, deeper}) {
    EXPECT_EQ(cell->Text(), "");
  }
}

TEST_F(ReportTest, CellsWithoutAFontHeightTakeTheReportsDefault) {
  if (printer->Resolution().height != kScreenDpi) GTEST_SKIP() << "rows at layout resolution";
  // The height of the ink of a caption painted with the report's default font height.
  auto ink_rows = [&](int32_t default_height) {
    // Each measurement starts without pages, so page 0 holds only the band added below.
    report->ClearPages();
    report->DefaultFontHeight = default_height;
    // Borders are off because their lines would count as ink and hide the height of the letters.
    gui::Panel& band = Band(300, 60, 0);
    // "H" reaches the top of the capitals and "g" goes below the baseline, so the ink spans nearly
    // the full letter height.
    gui::Label* cell = NewLabelCell(band, "Hg", 0);
    cell->SetAutoSize(false);
    cell->SetBounds(0, 0, 300, 60);
    report->AddBand(band, gui::kBandAtLeft);
    const gui::Image page = PageImage(0);
    // top keeps the first row with ink and bottom moves on to the last one. Ink in rows 12 to 30
    // gives 30 - 12 + 1 = 19; a blank page leaves top at -1 and gives 0, which the check on the
    // standard height catches.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < 120; ++y) {
      if (FirstInkX(page, y) < 0) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    return top < 0 ? 0 : bottom - top + 1;
  };
  const int standard = ink_rows(0);  // the layer's default size
  const int large = ink_rows(-30);
  EXPECT_GT(standard, 0);
  // The margin of 8 rows keeps small rendering differences from passing as a larger font.
  EXPECT_GT(large, standard + 8);
}

}  // namespace
}  // namespace pelorin::reports
