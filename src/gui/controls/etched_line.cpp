/*
 * Builds a divider from a plain paint box whose handler reads size and colour afresh at each
 * painting, so later changes to either are followed.
 */
#include "gui/controls/etched_line.h"

#include "gui/controls/paint_box.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/color.h"

namespace pelorin::gui {

PaintBox* NewEtchedLine(Control& parent, const Rect& bounds) {
  PaintBox* line = NewPaintBox(parent);
  line->SetBounds(bounds);
  line->OnPaint = [](PaintBox& self, Canvas& canvas) {
    const Size size = self.ClientSize();
    const Color face = self.GetColor() == kColorDefault ? kColorBtnFace : self.GetColor();
    canvas.FillRect(Rect::FromBounds(0, 0, size.width, size.height), face);
    // The pair takes the last two pixel rows: in a box 10 high, shadow at y = 8 and highlight at y
    // = 9.
    canvas.DrawLine({0, size.height - 2}, {size.width, size.height - 2}, kColorBtnShadow);
    canvas.DrawLine({0, size.height - 1}, {size.width, size.height - 1}, kColorBtnHighlight);
  };
  return line;
}

}  // namespace pelorin::gui
