#pragma once

namespace pelorin::gui {

class Form;

// Gives the form the keyboard (makes it the active window) without raising it above the
// program's other windows: a window that stands over it stays in sight.
void ActivateWithoutRaising(Form& form);

}  // namespace pelorin::gui
