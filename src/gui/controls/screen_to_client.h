#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Control;

// The point of the control's client area that stands at a screen position (the reverse of
// ClientToScreen).
Point ScreenToClient(const Control& control, Point screen_point);

}  // namespace pelorin::gui
