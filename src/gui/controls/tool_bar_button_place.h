#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class ToolBar;

// The screen point at the lower left corner of a toolbar button (where its drop-down menu
// opens); the toolbar's own lower left corner when the button is not shown.
Point ToolBarButtonLowerLeft(const ToolBar& toolbar, int index);

}  // namespace pelorin::gui
