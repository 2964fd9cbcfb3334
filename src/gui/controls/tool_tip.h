#pragma once

#include <string>

namespace pelorin::gui {

class Control;

// The tip shown while the mouse rests on the control (empty: none).
void SetToolTip(Control& control, const std::string& text);
std::string ToolTip(const Control& control);

}  // namespace pelorin::gui
