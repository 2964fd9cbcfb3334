#include "reports/engine/band_painter.h"

#include <cmath>

#include "gui/canvas.h"
#include "gui/control.h"
#include "gui/label.h"
#include "reports/engine/report_cells.h"
#include "reports/engine/text_wrap.h"

namespace pelorin::reports {

namespace {

gui::Rect ScaledBounds(const gui::Control& control, const BandScale& scale) {
  const gui::Rect bounds = control.Bounds();
  return gui::Rect{ScalePixels(bounds.left, scale.x), ScalePixels(bounds.top, scale.y),
                   ScalePixels(bounds.right, scale.x), ScalePixels(bounds.bottom, scale.y)};
}

void PaintControl(gui::Canvas& canvas, const gui::Control& control, gui::Size size,
                  const BandScale& scale) {
  gui::FontSpec font = control.Font();
  if (scale.default_font_height != 0 && font.height == 0) font.height = scale.default_font_height;
  font.height = ScalePixels(font.height, scale.y);
  if (const TCellStyle* style = CellStyleOf(control)) {
    PaintCell(canvas, control, *style,
              CellPaint{size, ScalePixels(control.Margin(), scale.x), font});
  } else {
    if (control.GetColor() != gui::kColorDefault) {
      canvas.FillRect(gui::Rect{0, 0, size.width, size.height}, control.GetColor());
    }
    if (dynamic_cast<const gui::Label*>(&control) != nullptr) {
      // A plain label among the cells draws its caption as a cell without lines would.
      TCellStyle plain;
      plain.MarginLeft = plain.MarginRight = 0;
      PaintCell(canvas, control, plain, CellPaint{size, 0, font});
    }
  }
  for (size_t i = 0; i < control.ChildCount(); ++i) {
    const gui::Control& child = *control.Child(i);
    if (!child.Visible()) continue;  // a hidden cell is not printed
    const gui::Rect bounds = ScaledBounds(child, scale);
    canvas.Save();
    canvas.Translate(bounds.left, bounds.top);
    canvas.IntersectClip(gui::Rect{0, 0, bounds.Width(), bounds.Height()});
    PaintControl(canvas, child, gui::Size{bounds.Width(), bounds.Height()}, scale);
    canvas.Restore();
  }
}

}  // namespace

int ScalePixels(int value, double factor) {
  return static_cast<int>(std::lrint(static_cast<double>(value) * factor));
}

void PaintBand(gui::Canvas& canvas, const gui::Control& band, gui::Point origin,
               const BandScale& scale) {
  const gui::Rect bounds = ScaledBounds(band, scale);
  canvas.Save();
  canvas.Translate(origin.x, origin.y);
  canvas.IntersectClip(gui::Rect{0, 0, bounds.Width(), bounds.Height()});
  PaintControl(canvas, band, gui::Size{bounds.Width(), bounds.Height()}, scale);
  canvas.Restore();
}

}  // namespace pelorin::reports
