/*
 * Finds a place for two window sizes beside a rectangle of inputs without leaving the work area.
 * PlaceFillWizard cuts both sizes to the work area, then lets TrySide test one side after another
 * and takes the first that holds both windows. MoveInto does the sliding, both within a test and
 * on the normal rectangle of the result.
 */
#include "integration/fill_wizard/wizard_placement.h"

#include <algorithm>
#include <optional>

namespace pelorin {

namespace {

gui::Size CutTo(gui::Size size, const gui::Rect& area) {
  return {std::min(size.width, area.Width()), std::min(size.height, area.Height())};
}

// Edges may touch: a window exactly as large as the area counts as inside.
bool Inside(const gui::Rect& rect, const gui::Rect& area) {
  return rect.left >= area.left && rect.top >= area.top && rect.right <= area.right &&
         rect.bottom <= area.bottom;
}

// One of the four sides: both windows against that side of the inputs, the other coordinate
// taken from the inputs and moved into the work area. Nothing when either does not fit.
enum class Side { kBelow, kAbove, kRight, kLeft };

std::optional<WizardPlacement> TrySide(Side side, const gui::Rect& area, const gui::Rect& inputs,
                                       gui::Size first, gui::Size second) {
  auto place = [&](gui::Size size) {
    gui::Rect rect;
    switch (side) {
      case Side::kBelow:
        rect = gui::Rect::FromBounds(inputs.left, inputs.bottom, size.width, size.height);
        break;
      case Side::kAbove:
        rect =
            gui::Rect::FromBounds(inputs.left, inputs.top - size.height, size.width, size.height);
        break;
      case Side::kRight:
        rect = gui::Rect::FromBounds(inputs.right, inputs.top, size.width, size.height);
        break;
      case Side::kLeft:
        rect = gui::Rect::FromBounds(inputs.left - size.width, inputs.top, size.width, size.height);
        break;
    }
    // Along the side the window may slide to stay on the work area.
    const bool vertical = side == Side::kBelow || side == Side::kAbove;
    const gui::Rect moved = MoveInto(rect, area);
    // Only the coordinate along the side comes from the moved rectangle. The other keeps its
    // tested value, so a window too large for the side fails the check below instead of being
    // pushed over the inputs. With inputs ending at 900 and a work area ending at 1000, a window
    // 300 high would end at 1200, and kBelow is refused.
    return vertical ? gui::Rect::FromBounds(moved.left, rect.top, size.width, size.height)
                    : gui::Rect::FromBounds(rect.left, moved.top, size.width, size.height);
  };
  WizardPlacement placement{place(first), place(second)};
  if (!Inside(placement.normal, area) || !Inside(placement.bindings, area)) {
    return std::nullopt;
  }
  return placement;
}

}  // namespace

gui::Rect MoveInto(const gui::Rect& rect, const gui::Rect& area) {
  // Cutting the size first keeps the upper bound of each clamp from dropping below the lower one,
  // which std::clamp requires. In an area from 0 to 800, a rectangle from 700 to 900 moves to 600.
  const int width = std::min(rect.Width(), area.Width());
  const int height = std::min(rect.Height(), area.Height());
  const int left = std::clamp(rect.left, area.left, area.right - width);
  const int top = std::clamp(rect.top, area.top, area.bottom - height);
  return gui::Rect::FromBounds(left, top, width, height);
}

WizardPlacement PlaceFillWizard(const gui::Rect& work_area, const gui::Rect& inputs,
                                gui::Size normal, gui::Size bindings) {
  const gui::Size first = CutTo(normal, work_area);
  const gui::Size second = CutTo(bindings, work_area);
  // The size tried for the normal window changes between the rounds; the bindings size is tested
  // in both.
  for (const gui::Size size : {first, second}) {
    for (const Side side : {Side::kBelow, Side::kAbove, Side::kRight, Side::kLeft}) {
      if (auto placement = TrySide(side, work_area, inputs, size, second)) {
        // The second round only finds the place: the normal window keeps its own size there.
        placement->normal =
            MoveInto(gui::Rect::FromBounds(placement->normal.left, placement->normal.top,
                                           first.width, first.height),
                     work_area);
        return *placement;
      }
    }
  }
  WizardPlacement corner{
      gui::Rect::FromBounds(work_area.left, work_area.top, first.width, first.height),
      gui::Rect::FromBounds(work_area.left, work_area.top, second.width, second.height)};
  corner.normal = MoveInto(corner.normal, work_area);
  return corner;
}

}  // namespace pelorin
