#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Form;

// The screens' geometry in logical pixels. The work area is a screen less the task bars and
// panels of the desktop.
Size PrimaryScreenSize();
Rect PrimaryWorkArea();
// The work area of the screen that holds the centre of `form` (nearest screen when none does).
Rect WorkAreaOf(const Form& form);
// The work area of the screen under `point`, else of the primary screen.
Rect WorkAreaAt(Point point);
Point CursorPosition();

}  // namespace pelorin::gui
