#pragma once

// Painting onto a report page in page pixels, handing the page's recording a font or a colour
// only when it changes, and clipping only what would reach past its room: a page of thousands of
// cells records little more than their texts.

#include <optional>
#include <string_view>

#include "gui/drawing/color.h"
#include "gui/drawing/font_description.h"
#include "gui/drawing/geometry.h"

namespace pelorin::gui {
class Canvas;
}

namespace pelorin::reports {

// The common part of two rectangles (empty when they do not meet).
gui::Rect Intersection(const gui::Rect& a, const gui::Rect& b);
// Whether `inner` lies within `outer`.
bool Within(const gui::Rect& inner, const gui::Rect& outer);

class TTextExtentCache;

class TPagePainter {
 public:
  // `extents`: where the texts' extents are kept while the report lives.
  TPagePainter(gui::Canvas& canvas, TTextExtentCache& extents)
      : canvas_(canvas), extents_(extents) {}
  TPagePainter(const TPagePainter&) = delete;
  TPagePainter& operator=(const TPagePainter&) = delete;

  gui::Canvas& Canvas() { return canvas_; }
  TTextExtentCache& Extents() { return extents_; }
  // Fills what of `rect` lies within `clip`.
  void Fill(const gui::Rect& rect, gui::Color color, const gui::Rect& clip);
  void UseFont(const gui::FontSpec& font);
  void UseTextColor(gui::Color color);
  // One line of text with its top left corner at (x, top) and the given extent; what reaches
  // past `clip` is cut off.
  void Text(int x, int top, gui::Size extent, std::string_view text, const gui::Rect& clip);

 private:
  gui::Canvas& canvas_;
  TTextExtentCache& extents_;
  std::optional<gui::FontSpec> font_;
  std::optional<gui::Color> text_color_;
};

}  // namespace pelorin::reports
