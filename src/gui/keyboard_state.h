#pragma once

namespace pelorin::gui {

// Whether Shift is held down at this moment (asked of the window system, not taken from the
// last input event).
bool ShiftKeyHeld();

}  // namespace pelorin::gui
