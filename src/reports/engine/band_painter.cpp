#include "reports/engine/band_painter.h"

#include <cmath>

#include "gui/controls/control.h"
#include "gui/controls/label.h"
#include "gui/drawing/canvas.h"
#include "reports/engine/page_painter.h"
#include "reports/engine/report_cells.h"
#include "reports/engine/text_wrap.h"

namespace pelorin::reports {

namespace {

gui::Rect ScaledBounds(const gui::Control& control, const BandScale& scale) {
  const gui::Rect bounds = control.Bounds();
  return gui::Rect{ScalePixels(bounds.left, scale.x), ScalePixels(bounds.top, scale.y),
                   ScalePixels(bounds.right, scale.x), ScalePixels(bounds.bottom, scale.y)};
}

// Paints the control at `bounds` of the page (what of the page it may paint on: `clip`) over
// the colour `under`, then its children at their scaled places within it.
void PaintControl(TPagePainter& painter, const gui::Control& control, const gui::Rect& bounds,
                  const gui::Rect& clip, gui::Color under, const BandScale& scale) {
  gui::FontSpec font = control.Font();
  if (scale.default_font_height != 0 && font.height == 0) font.height = scale.default_font_height;
  font.height = ScalePixels(font.height, scale.y);
  gui::Color beneath = under;
  if (const TCellStyle* style = CellStyleOf(control)) {
    beneath =
        PaintCell(painter, control, *style,
                  CellPaint{bounds, clip, ScalePixels(control.Margin(), scale.x), font, under});
  } else {
    if (control.GetColor() != gui::kColorDefault) {
      painter.Fill(bounds, control.GetColor(), clip);
      beneath = control.GetColor();
    }
    if (dynamic_cast<const gui::Label*>(&control) != nullptr) {
      // A plain label among the cells draws its caption as a cell without lines would.
      TCellStyle plain;
      plain.MarginLeft = plain.MarginRight = 0;
      PaintCell(painter, control, plain, CellPaint{bounds, clip, 0, font, beneath});
    }
  }
  for (size_t i = 0; i < control.ChildCount(); ++i) {
    const gui::Control& child = *control.Child(i);
    if (!child.Visible()) continue;  // a hidden cell is not printed
    const gui::Rect place = ScaledBounds(child, scale).Offset(bounds.left, bounds.top);
    const gui::Rect child_clip = Intersection(place, clip);
    if (child_clip.IsEmpty()) continue;
    PaintControl(painter, child, place, child_clip, beneath, scale);
  }
}

}  // namespace

int ScalePixels(int value, double factor) {
  return static_cast<int>(std::lrint(static_cast<double>(value) * factor));
}

void PaintBand(gui::Canvas& canvas, const gui::Control& band, gui::Point origin,
               const BandScale& scale, gui::Color under, TTextExtentCache& extents) {
  const gui::Rect bounds = ScaledBounds(band, scale);
  const gui::Rect place =
      gui::Rect::FromBounds(origin.x, origin.y, bounds.Width(), bounds.Height());
  TPagePainter painter(canvas, extents);
  PaintControl(painter, band, place, place, under, scale);
}

}  // namespace pelorin::reports
