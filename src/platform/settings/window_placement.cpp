#include "platform/settings/window_placement.h"

#include <algorithm>

#include "platform/settings/settings_store.h"

namespace pelorin {

namespace {

long long Overlap(const WindowBounds& a, const WindowBounds& b) {
  const long long w =
      std::min<long long>(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
  const long long h =
      std::min<long long>(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Gap between two rectangles along both axes (0 when they touch or overlap).
long long Distance(const WindowBounds& a, const WindowBounds& b) {
  auto gap = [](long long a_start, long long a_end, long long b_start, long long b_end) {
    return a_end < b_start ? b_start - a_end : (b_end < a_start ? a_start - b_end : 0);
  };
  return gap(a.left, static_cast<long long>(a.left) + a.width, b.left,
             static_cast<long long>(b.left) + b.width) +
         gap(a.top, static_cast<long long>(a.top) + a.height, b.top,
             static_cast<long long>(b.top) + b.height);
}

// Whether the point, given at twice its coordinates, lies on the area.
bool ContainsDoubled(const WindowBounds& area, long long x2, long long y2) {
  const long long left = area.left, top = area.top;
  return x2 >= 2 * left && x2 < 2 * (left + area.width) && y2 >= 2 * top &&
         y2 < 2 * (top + area.height);
}

// Whether every pixel of `bounds` lies on one of the screens (screens side by side cover a
// window across their border). The rectangle is cut along every screen edge that crosses it;
// each piece lies wholly on a screen or wholly off every one, so its centre tells.
bool CoveredByScreens(const WindowBounds& bounds, const std::vector<WindowBounds>& screens) {
  const long long right = static_cast<long long>(bounds.left) + bounds.width;
  const long long bottom = static_cast<long long>(bounds.top) + bounds.height;
  std::vector<long long> xs{bounds.left, right};
  std::vector<long long> ys{bounds.top, bottom};
  for (const WindowBounds& screen : screens) {
    for (const long long x : {static_cast<long long>(screen.left),
                              static_cast<long long>(screen.left) + screen.width}) {
      if (x > bounds.left && x < right) xs.push_back(x);
    }
    for (const long long y :
         {static_cast<long long>(screen.top), static_cast<long long>(screen.top) + screen.height}) {
      if (y > bounds.top && y < bottom) ys.push_back(y);
    }
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
      // Twice the centre, so that it stays a whole number.
      const long long cx = xs[i] + xs[i + 1];
      const long long cy = ys[j] + ys[j + 1];
      const bool on_screen = std::any_of(screens.begin(), screens.end(), [&](const auto& screen) {
        return ContainsDoubled(screen, cx, cy);
      });
      if (!on_screen) return false;
    }
  }
  return true;
}

}  // namespace

WindowBounds ClampToScreens(const WindowBounds& bounds, const std::vector<WindowBounds>& screens) {
  if (screens.empty()) return bounds;
  // Kept as it is when it lies wholly on the screens.
  if (bounds.width > 0 && bounds.height > 0 && CoveredByScreens(bounds, screens)) return bounds;
  // Otherwise onto the screen it overlaps most, or when it overlaps none the nearest one,
  // shrunk to fit.
  const WindowBounds* target = &screens.front();
  long long best_area = 0;
  long long best_distance = -1;
  for (const WindowBounds& screen : screens) {
    const long long area = Overlap(bounds, screen);
    const long long distance = Distance(bounds, screen);
    if (area > best_area ||
        (best_area == 0 && area == 0 && (best_distance < 0 || distance < best_distance))) {
      target = &screen;
      best_area = area;
      best_distance = distance;
    }
  }
  WindowBounds result = bounds;
  result.width = std::clamp(result.width, 1, std::max(1, target->width));
  result.height = std::clamp(result.height, 1, std::max(1, target->height));
  result.left = std::clamp(result.left, target->left, target->left + target->width - result.width);
  result.top = std::clamp(result.top, target->top, target->top + target->height - result.height);
  return result;
}

void SaveWindowPlacement(SettingsStore& store, const std::string& section,
                         const WindowPlacement& current) {
  if (current.state == WindowState::Normal) {
    store.WriteInteger(section, "Left", current.bounds.left);
    store.WriteInteger(section, "Top", current.bounds.top);
    store.WriteInteger(section, "Width", current.bounds.width);
    store.WriteInteger(section, "Height", current.bounds.height);
  }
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
  if (!(result.bounds == current.bounds)) result.bounds = ClampToScreens(result.bounds, screens);
  if (with_state) {
    const int state = store.ReadInteger(section, "WindowState", static_cast<int>(current.state));
    if (state >= 0 && state <= 2) result.state = static_cast<WindowState>(state);
  }
  return result;
}

WindowPlacement LoadWindowPlacement(const std::string& section, const WindowPlacement& current,
                                    bool with_state, const std::vector<WindowBounds>& screens) {
  return LoadWindowPlacement(AppSettings(), section, current, with_state, screens);
}

}  // namespace pelorin
