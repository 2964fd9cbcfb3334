// Where the wizard window stands beside the page's inputs.
#include "integration/fill_wizard/wizard_placement.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Runs a table of layouts through PlaceFillWizard, which returns one rectangle per window size.
// The expected values fix the order of the sides: below the inputs, above, right, left, tried with
// the normal size first, then with the bindings size, and last the area's corner.
TEST(FillWizardPlacementTest, TheFirstSideThatFitsDecides) {
  const gui::Rect area{0, 0, 1000, 800};
  struct Case {
    const char* what;
    gui::Rect inputs;
    gui::Size normal;
    gui::Size bindings;
    gui::Rect expected_normal;
    // Measured with its own size on the chosen side: above inputs that start at 600, a height of
    // 150 gives a top of 450, while the normal window's 300 gives 300.
    gui::Rect expected_bindings;
  };
  // Inputs from 100 to 700 across the full width leave no side for a height of 300, but 700 + 90 =
  // 790 fits into 800; the normal window is then pushed up from 700 to 500, over the inputs.
  const Case cases[] = {
      {"below the inputs",
       {100, 100, 400, 200},
       {500, 300},
       {320, 150},
       {100, 200, 600, 500},
       {100, 200, 420, 350}},
      {"above when below does not fit",
       {100, 600, 400, 700},
       {500, 300},
       {320, 150},
       {100, 300, 600, 600},
       {100, 450, 420, 600}},
      {"right of inputs as high as the screen",
       {0, 0, 300, 800},
       {500, 300},
       {320, 150},
       {300, 0, 800, 300},
       {300, 0, 620, 150}},
      {"left of them at the right edge",
       {700, 0, 1000, 800},
       {500, 300},
       {320, 150},
       {200, 0, 700, 300},
       {380, 0, 700, 150}},
      {"the bindings size finds the place when the normal size fits nowhere; the normal "
       "window keeps its size, moved onto the screen",
       {0, 100, 1000, 700},
       {500, 300},
       {320, 90},
       {0, 500, 500, 800},
       {0, 700, 320, 790}},
      {"the same above the inputs: the bindings page's height decides the top",
       {0, 210, 1000, 800},
       {500, 300},
       {320, 90},
       {0, 120, 500, 420},
       {0, 120, 320, 210}},
      {"the corner when nothing fits",
       {0, 0, 1000, 800},
       {500, 300},
       {320, 150},
       {0, 0, 500, 300},
       {0, 0, 320, 150}},
      {"along the side the window slides onto the screen",
       {800, 100, 990, 200},
       {500, 300},
       {320, 150},
       {500, 200, 1000, 500},
       {680, 200, 1000, 350}},
      {"a window wider than the screen is cut to it",
       {100, 100, 400, 200},
       {1200, 300},
       {320, 150},
       {0, 200, 1000, 500},
       {100, 200, 420, 350}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WizardPlacement placement = PlaceFillWizard(area, c.inputs, c.normal, c.bindings);
    EXPECT_EQ(placement.normal, c.expected_normal);
    EXPECT_EQ(placement.bindings, c.expected_bindings);
  }
}

TEST(FillWizardPlacementTest, AWorkAreaAwayFromTheOriginIsRespected) {
  const gui::Rect area{1000, 50, 2000, 850};
  const WizardPlacement placement =
      PlaceFillWizard(area, {1100, 100, 1400, 200}, {500, 300}, {320, 150});
  // The right edge of 1600 is within 2000 but beyond the area's width of 1000, so a limit that
  // ignored the origin would fail here.
  EXPECT_EQ(placement.normal, (gui::Rect{1100, 200, 1600, 500}));
  // Moved 100 right and 50 down to the area's corner, keeping its 200 x 100 size.
  EXPECT_EQ(MoveInto({900, 0, 1100, 100}, area), (gui::Rect{1000, 50, 1200, 150}));
}

}  // namespace
}  // namespace pelorin
