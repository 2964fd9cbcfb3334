#pragma once

#include <cstdint>
#include <optional>

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Form;

// A top-level window of another program, known by its id on the display: the host of a dialog
// that this program shows on the host's behalf. Such a window can keep a form above it, but
// this program cannot disable it.

// The window's rectangle on the screen; nothing when there is no such window (or the platform
// has no windows of other programs, like the offscreen one).
std::optional<Rect> ForeignWindowRect(uintptr_t window);

// The top-level window that holds the window (itself when it is one); 0 when there is none.
uintptr_t ForeignTopLevelWindow(uintptr_t window);

// Keeps `form` above the foreign window's top-level window and centres it on that window's
// rectangle. False (and nothing changed) when there is no such window.
bool PlaceOverForeignWindow(Form& form, uintptr_t window);

}  // namespace pelorin::gui
