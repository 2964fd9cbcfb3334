/*
 * Stores a window's bounds and state in one section of a settings store and reads them back. Both
 * directions use the same key names, so a key renamed on one side must be renamed on the other.
 * Loading starts from the window's current placement, replaces what the section holds and passes
 * changed bounds through ClampToScreens, which returns them as they are or fits them onto one
 * screen. The overloads without a store work on the application's settings.
 */
#include "platform/window_placement.h"

#include <algorithm>

#include "platform/settings_store.h"

namespace pelorin {

namespace {

// Height of the strip at the top of a window that must show on a screen for the window to be
// reachable (its title bar).
constexpr int kTitleStrip = 24;
// Compared as an area together with the strip height: an 800 pixel wide window needs 64 * 24 =
// 1536 square pixels of its strip on one screen. At left -736 on a screen starting at 0 it just
// stays, at -740 only 60 * 24 = 1440 show and it is moved.
constexpr int kMinVisibleWidth = 64;

// Shared area in square pixels. Rectangles that only touch give a side of 0, and separate ones a
// negative side; both count as no overlap, so two negative sides cannot multiply into a positive
// area.
long long Overlap(const WindowBounds& a, const WindowBounds& b) {
  const long long w =
      std::min<long long>(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
  const long long h =
      std::min<long long>(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Gap between two rectangles along both axes (0 when they touch or overlap).
long long Distance(const WindowBounds& a, const WindowBounds& b) {
  // At most one of the two branches can apply on an axis. The two axis gaps are added, not
  // combined diagonally: 30 to the right and 40 below gives 70.
  auto gap = [](long long a_start, long long a_end, long long b_start, long long b_end) {
    return a_end < b_start ? b_start - a_end : (b_end < a_start ? a_start - b_end : 0);
  };
  return gap(a.left, static_cast<long long>(a.left) + a.width, b.left,
             static_cast<long long>(b.left) + b.width) +
         gap(a.top, static_cast<long long>(a.top) + a.height, b.top,
             static_cast<long long>(b.top) + b.height);
}

}  // namespace

WindowBounds ClampToScreens(const WindowBounds& bounds, const std::vector<WindowBounds>& screens) {
  // With no screens there is nothing to fit to, and screens.front() below needs at least one.
  if (screens.empty()) return bounds;
  // Kept as it is when its title strip shows on a screen.
  const WindowBounds strip{bounds.left, bounds.top, bounds.width,
                           std::min(bounds.height, kTitleStrip)};
  for (const WindowBounds& screen : screens) {
    // The top edge itself must lie on the screen; a window whose title starts above it is moved
    // even if much of its strip shows.
    const bool top_inside = bounds.top >= screen.top && bounds.top < screen.top + screen.height;
    if (top_inside &&
        Overlap(strip, screen) >= static_cast<long long>(std::min(bounds.width, kMinVisibleWidth)) *
                                      std::min(strip.height, kTitleStrip)) {
      return bounds;
    }
  }
  // Otherwise onto the screen it overlaps most, or when it overlaps none the nearest one,
  // shrunk to fit.
  const WindowBounds* target = &screens.front();
  long long best_area = 0;
  // -1 means that no screen has been measured yet, so the first one is taken whatever its
  // distance.
  long long best_distance = -1;
  for (const WindowBounds& screen : screens) {
    const long long area = Overlap(bounds, screen);
    const long long distance = Distance(bounds, screen);
    // Distance counts only until some screen overlaps. With gaps of 300 and 50 the second screen
    // wins, but a later one sharing a single pixel replaces it. Ties keep the earlier screen.
    if (area > best_area ||
        (best_area == 0 && area == 0 && (best_distance < 0 || distance < best_distance))) {
      target = &screen;
      best_area = area;
      best_distance = distance;
    }
  }
  WindowBounds result = bounds;
  // The size is fitted before the position, because the position's upper limits are computed from
  // it; std::clamp needs a lower limit that does not exceed the upper. On a 1920 pixel wide screen
  // at 0, a window 800 wide at left 2500 ends at 1920 - 800 = 1120.
  result.width = std::clamp(result.width, 1, std::max(1, target->width));
  result.height = std::clamp(result.height, 1, std::max(1, target->height));
  result.left = std::clamp(result.left, target->left, target->left + target->width - result.width);
  result.top = std::clamp(result.top, target->top, target->top + target->height - result.height);
  return result;
}

void SaveWindowPlacement(SettingsStore& store, const std::string& section,
                         const WindowPlacement& current) {
  // Bounds of a maximized or minimized window are not written, so the section keeps the last
  // normal ones.
  if (current.state == WindowState::Normal) {
    store.WriteInteger(section, "Left", current.bounds.left);
    store.WriteInteger(section, "Top", current.bounds.top);
    store.WriteInteger(section, "Width", current.bounds.width);
    store.WriteInteger(section, "Height", current.bounds.height);
  }
  // Minimized is not stored either; the state saved before it stays.
  if (current.state != WindowState::Minimized) {
    store.WriteInteger(section, "WindowState", static_cast<int>(current.state));
  }
}

void SaveWindowPlacement(const std::string& section, const WindowPlacement& current) {
  SaveWindowPlacement(AppSettings(), section, current);
}

WindowPlacement LoadWindowPlacement(SettingsStore& store, const std::string& section,
                                    const WindowPlacement& current, bool with_state,
                                    const std::vector<WindowBounds>& screens) {
  WindowPlacement result = current;
  result.bounds.left = store.ReadInteger(section, "Left", current.bounds.left);
  result.bounds.top = store.ReadInteger(section, "Top", current.bounds.top);
  result.bounds.width = store.ReadInteger(section, "Width", current.bounds.width);
  result.bounds.height = store.ReadInteger(section, "Height", current.bounds.height);
  // A stored size that cannot be a window keeps the current one.
  if (result.bounds.width <= 0) result.bounds.width = current.bounds.width;
  if (result.bounds.height <= 0) result.bounds.height = current.bounds.height;
  // Bounds equal to the current ones are not clamped, so loading does not move a window that
  // already stands where the section says.
  if (!(result.bounds == current.bounds)) result.bounds = ClampToScreens(result.bounds, screens);
  if (with_state) {
    const int state = store.ReadInteger(section, "WindowState", static_cast<int>(current.state));
    // The range is checked before the cast; a stored -1 or 3 leaves the current state.
    if (state >= 0 && state <= 2) result.state = static_cast<WindowState>(state);
  }
  return result;
}

WindowPlacement LoadWindowPlacement(const std::string& section, const WindowPlacement& current,
                                    bool with_state, const std::vector<WindowBounds>& screens) {
  return LoadWindowPlacement(AppSettings(), section, current, with_state, screens);
}

}  // namespace pelorin
