#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin {

// Where the wizard window stands beside the inputs of the page, for pages 0 to 2 (normal) and
// for the bindings page.
struct WizardPlacement {
  gui::Rect normal;
  gui::Rect bindings;
};

// Places the window beside `inputs` (the union of the inputs' rectangles on the screen, already
// inflated) inside `work_area`, with the normal size and the bindings page's size (both cut to
// the work area). The first rule that fits decides: below the inputs, above them, right of
// them, left of them; then the same four tested with the bindings page's size for both (the
// normal window keeps its size at the place found); else both at the work area's top-left
// corner. The normal rectangle is finally moved into the work area.
WizardPlacement PlaceFillWizard(const gui::Rect& work_area, const gui::Rect& inputs,
                                gui::Size normal, gui::Size bindings);

// The rectangle moved (not resized, unless it is larger) so that it lies inside `area`.
gui::Rect MoveInto(const gui::Rect& rect, const gui::Rect& area);

}  // namespace pelorin
