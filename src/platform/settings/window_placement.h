#pragma once

#include <string>
#include <vector>

namespace pelorin {

class SettingsStore;

enum class WindowState : int { Normal = 0, Minimized = 1, Maximized = 2 };

// A rectangle in screen pixels: the form's outer (frame) bounds, as "Left", "Top", "Width" and
// "Height" store them.
struct WindowBounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowBounds&) const = default;
};

// The part of a form that placement reads and sets. `bounds` are the normal (restored) bounds.
struct WindowPlacement {
  WindowBounds bounds;
  WindowState state = WindowState::Normal;
  bool operator==(const WindowPlacement&) const = default;
};

// Writes the placement of a form into `section` of the store: the bounds only while the form is
// normal (a maximised form keeps the bounds it had when last normal), then "WindowState" unless
// the form is minimised. The caller brackets the call with OpenSettings/CloseSettings.
void SaveWindowPlacement(SettingsStore& store, const std::string& section,
                         const WindowPlacement& current);
void SaveWindowPlacement(const std::string& section, const WindowPlacement& current);

// Reads the placement from `section` with the form's current values as defaults; the state only
// when with_state. When `screens` is not empty the bounds are kept wholly on the screens there
// are (ClampToScreens). The GUI applies
// the result by setting the normal geometry first and then the state.
WindowPlacement LoadWindowPlacement(SettingsStore& store, const std::string& section,
                                    const WindowPlacement& current, bool with_state,
                                    const std::vector<WindowBounds>& screens = {});
WindowPlacement LoadWindowPlacement(const std::string& section, const WindowPlacement& current,
                                    bool with_state, const std::vector<WindowBounds>& screens = {});

// Bounds that lie wholly on `screens` (their available areas; screens side by side count as one
// area) are kept as they are. Others are moved onto the screen they overlap most (none: the
// nearest one) and, when larger than it, shrunk to its size.
WindowBounds ClampToScreens(const WindowBounds& bounds, const std::vector<WindowBounds>& screens);

}  // namespace pelorin
