#pragma once

#include <functional>

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Control;
class Form;

// Runs `form` as a pop-up below a control: frameless, its top-left corner at `top_left` (screen
// coordinates), `focus` (a child of the form) with the keyboard. The run ends, hiding the form,
// when the form sets a modal result or hides itself, on Escape or Alt+Down, when a mouse
// button is pressed outside it (that press reaches no other window), or when another window
// becomes active. A press of Alt alone is dropped. Returns the modal result (2 unless the
// form set another). Tests answer the run like any modal run (modal_script.h).
int RunPopup(Form& form, Point top_left, Control* focus);

// Runs `work` (a dialog opened from the pop-up) with the pop-up hidden but its run going on:
// neither the hiding nor the dialog taking the foreground ends the run. Afterwards the pop-up
// shows again at its place, `focus` with the keyboard, unless `work` ended the run.
void WithPopupSuspended(Form& form, Control* focus, const std::function<void()>& work);

}  // namespace pelorin::gui
