// The extents a report keeps of its texts: what the canvas measures, per font, dropped when the
// report's pages are.
#include "reports/engine/text_extent_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/image_canvas.h"
#include "report_fixture.h"

namespace pelorin::reports {
namespace {

using testing_support::ReportTest;

TEST_F(ReportTest, KeptExtentsAreTheCanvasMeasurementsOfTheirOwnFont) {
  gui::ImageCanvas image(1, 1);
  gui::Canvas& canvas = image.GetCanvas();
  const gui::FontSpec small{"Arial", -10};
  const gui::FontSpec large{"Arial", -20, true};
  TTextExtentCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const gui::FontSpec& font : {small, large}) {
      canvas.SetFont(font);
      for (const char* text : {"Wide words", "i", ""}) {
        EXPECT_EQ(cache.Extent(canvas, font, text), canvas.TextExtent(text)) << text;
      }
    }
  }
  EXPECT_EQ(cache.Size(), 6u);
  canvas.SetFont(small);
  EXPECT_LT(cache.Extent(canvas, small, "Wide words").width,
            cache.Extent(canvas, large, "Wide words").width);
  // A print of many values keeps a bounded number of them.
  for (size_t i = 0; i <= TTextExtentCache::kMaxTexts; ++i) {
    cache.Extent(canvas, small, std::to_string(i));
  }
  EXPECT_LE(cache.Size(), TTextExtentCache::kMaxTexts);
}

TEST_F(ReportTest, ThePrintedTextsAreForgottenWithThePages) {
  gui::Panel& band = Band(300, 40, 0);
  NewLabelCell(band, "secret value", 0);
  report->AddBand(band, gui::kBandAtLeft);
  EXPECT_GT(report->TextExtents().Size(), 0u);
  report->ClearPages();
  EXPECT_EQ(report->TextExtents().Size(), 0u);
}

}  // namespace
}  // namespace pelorin::reports
