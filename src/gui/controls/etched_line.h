#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Control;
class PaintBox;

// An etched horizontal line (a shadow line over a highlight line) along the bottom of a box
// at `bounds`, the rest of the box in its parent's face colour: the divider of wizard bands and
// button rows.
PaintBox* NewEtchedLine(Control& parent, const Rect& bounds);

}  // namespace pelorin::gui
