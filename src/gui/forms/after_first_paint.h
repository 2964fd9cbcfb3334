#pragma once

#include <functional>

namespace pelorin::gui {

class Form;

// Runs `work` once `form` is on the screen: at once when the form is hidden or already shown on
// the screen; otherwise right after its first paint (so that the window shows before the work
// starts), or after `fallback_ms` when no paint comes (a window started minimised). The work is
// dropped when the form goes first.
void RunAfterFirstPaint(Form& form, std::function<void()> work, int fallback_ms = 500);

}  // namespace pelorin::gui
