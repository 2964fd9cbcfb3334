#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin {

namespace gui {
class Control;
class Form;
}  // namespace gui

// Turns a form built at fixed 96-dpi positions with the default 8-point font into what the user
// configured: the interface font (UiFontName) and scaling (UiScaleX, UiScaleY) on every control,
// and a place on the work area of the screen where the program is working. Called by every
// dialog after it is built and before it is shown. With `scale` false the form keeps its size
// (its children are still scaled).
// A dialog whose builder chose no control to have the focus first gets its first field in tab
// order (an edit, list, box or choice; no button, no tab row), so that a user who starts typing
// types into it.
void PrepareDialog(gui::Form& form, bool scale);

// Font and scaling of one control; true when anything changed. A font of the control's own
// without a name or named "MS Sans Serif" takes the interface font, height 14 counting as -11,
// scaled by UiScaleY; a single-line edit without an on-focus handler selects its text when it
// gets the focus; with scaling (not 1.0, `scale`, and the control not filling its parent) the
// constraints, margin, list columns and bounds are scaled (a form keeps its centre) and the
// control is told its new size.
bool ScaleControl(gui::Control& control, bool scale, bool is_form);

// The placement step: `dialog` (a frame rectangle on the work area `dialog_area`) moved onto
// `target_area` by the difference of the two areas, then clipped edge by edge: a left or top edge
// outside the area or less than 30 pixels before its far edge goes to the area's edge, a right
// or bottom edge outside it or less than 30 pixels after its near edge likewise.
gui::Rect PlaceOnWorkArea(const gui::Rect& dialog, const gui::Rect& dialog_area,
                          const gui::Rect& target_area);

}  // namespace pelorin
