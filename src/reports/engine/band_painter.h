#pragma once

#include <cstdint>

#include "gui/drawing/color.h"
#include "gui/drawing/geometry.h"

namespace pelorin::gui {
class Canvas;
class Control;
}  // namespace pelorin::gui

namespace pelorin::reports {

class TTextExtentCache;

// How a band laid out in screen pixels is scaled onto a page.
struct BandScale {
  double x = 1.0;
  double y = 1.0;
  // The font height of cells whose own font height is 0; 0 leaves them as they are.
  int32_t default_font_height = 0;
};

// Paints the band with its tree of child cells at `origin` (in page pixels) of the canvas, over
// a page of the colour `under`: cells paint themselves (PaintCell), other controls their
// background; what each child paints stays within its scaled bounds. The controls themselves
// are left as they were. Texts are measured through `extents`.
void PaintBand(gui::Canvas& canvas, const gui::Control& band, gui::Point origin,
               const BandScale& scale, gui::Color under, TTextExtentCache& extents);

// A value in screen pixels scaled to the page: to the nearest integer, halves to the even one.
int ScalePixels(int value, double factor);

}  // namespace pelorin::reports
