#pragma once

#include <string>

namespace pelorin::gui {

class Control;

// Renders the window of the control like RenderToPng, with the pop-up windows open over it (an
// open drop-down list) drawn where they stand; the picture grows to hold a pop-up that reaches
// past the window. Returns false on failure.
bool RenderWithPopupsToPng(Control& control, const std::string& path);

}  // namespace pelorin::gui
