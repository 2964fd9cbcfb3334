#pragma once

#include <string>
#include <string_view>

#include "gui/drawing/color.h"
#include "gui/drawing/font_description.h"
#include "gui/drawing/geometry.h"
#include "gui/drawing/image.h"

class QPainter;

namespace pelorin::gui {

// Flags of DrawTextIn.
namespace text_flags {
constexpr unsigned kLeft = 0x0;
constexpr unsigned kCenter = 0x1;
constexpr unsigned kRight = 0x2;
constexpr unsigned kVCenter = 0x4;
constexpr unsigned kWordBreak = 0x10;
constexpr unsigned kSingleLine = 0x20;
constexpr unsigned kEndEllipsis = 0x8000;
constexpr unsigned kPathEllipsis = 0x4000;
}  // namespace text_flags

// Drawing on a control while it paints (a paint box) or on an image.
class Canvas {
 public:
  explicit Canvas(QPainter& painter) : painter_(painter) {}
  void FillRect(const Rect& rect, Color color);
  void FrameRect(const Rect& rect, Color color);
  // Fills the rectangle with a linear blend from `from` at its left (or top) edge to `to` at its
  // right (or bottom) edge.
  void FillGradient(const Rect& rect, Color from, Color to, bool horizontal);
  void DrawLine(Point from, Point to, Color color);
  void SetFont(const FontSpec& font);
  void SetTextColor(Color color);
  void DrawText(int x, int y, std::string_view text);
  void DrawTextIn(const Rect& rect, std::string_view text, unsigned flags);
  Size TextExtent(std::string_view text) const;
  void DrawImage(int x, int y, const Image& image);
  void DrawImageScaled(const Rect& rect, const Image& image);
  // The drawing state (origin, clipping, font, colours) kept and put back, in pairs.
  void Save();
  void Restore();
  // Moves the origin by (dx, dy) of the current coordinates.
  void Translate(int dx, int dy);
  // Limits the drawing to the rectangle (within any clipping that is already there).
  void IntersectClip(const Rect& rect);
  QPainter& Native() { return painter_; }

 private:
  QPainter& painter_;
};

// Shortens `text` so that it fits `width` pixels in `font`, with "..." in the middle of a path
// (the last part kept) or at the end.
std::string ElideText(std::string_view text, const FontSpec& font, int width, bool path_style);

}  // namespace pelorin::gui
