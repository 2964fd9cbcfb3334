/*
 * Draws fills and text lines on a canvas, limited to a clip rectangle. The painter remembers the
 * font and text colour it last set and skips repeated settings, so code that sets them directly on
 * the canvas leaves that memory out of date.
 */
#include "reports/engine/page_painter.h"

#include <algorithm>

#include "gui/drawing/canvas.h"

namespace pelorin::reports {

gui::Rect Intersection(const gui::Rect& a, const gui::Rect& b) {
  const gui::Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? gui::Rect{} : r;
}

bool Within(const gui::Rect& inner, const gui::Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

void TPagePainter::Fill(const gui::Rect& rect, gui::Color color, const gui::Rect& clip) {
  const gui::Rect shown = Intersection(rect, clip);
  if (!shown.IsEmpty()) canvas_.FillRect(shown, color);
}

void TPagePainter::UseFont(const gui::FontSpec& font) {
  // The memory starts without a value, so the first font is set whatever it is.
  if (font_.has_value() && *font_ == font) return;
  canvas_.SetFont(font);
  font_ = font;
}

void TPagePainter::UseTextColor(gui::Color color) {
  if (text_color_ == color) return;
  canvas_.SetTextColor(color);
  text_color_ = color;
}

void TPagePainter::Text(int x, int top, gui::Size extent, std::string_view text,
                        const gui::Rect& clip) {
  const gui::Rect place = gui::Rect::FromBounds(x, top, extent.width, extent.height);
  if (Within(place, clip)) {
    canvas_.DrawText(x, top, text);
    return;
  }
  if (Intersection(place, clip).IsEmpty()) return;
  // The clipping is the painter's state: what was set inside it is gone afterwards.
  canvas_.Save();
  // No font or colour is set between Save and Restore, so the remembered ones still match the
  // canvas afterwards.
  canvas_.IntersectClip(clip);
  canvas_.DrawText(x, top, text);
  canvas_.Restore();
}

}  // namespace pelorin::reports
