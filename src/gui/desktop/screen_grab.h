#pragma once

#include "gui/drawing/geometry.h"
#include "gui/drawing/image.h"

namespace pelorin::gui {

// A copy of what the screen shows in `rect` (logical pixels, screen coordinates), at that size
// in logical pixels; outside any screen, or where the platform cannot read the screen (the
// offscreen platform), the picture is white. An empty rectangle gives a null image.
Image GrabScreenRect(const Rect& rect);

}  // namespace pelorin::gui
