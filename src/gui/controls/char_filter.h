#pragma once

#include <functional>

namespace pelorin::gui {

class Control;

// Drops typed characters that `accept` refuses before the control sees them (keys without a
// character, such as the arrows, and control characters always pass). Replaces an earlier
// filter of the control.
void SetCharFilter(Control& control, std::function<bool(char32_t)> accept);

}  // namespace pelorin::gui
