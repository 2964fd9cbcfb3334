#pragma once

#include "gui/menus_keys/keys.h"

namespace pelorin::gui {

class Control;

// Types a key on `control` the way the desktop delivers it: the accelerators of the window's
// menus are asked first (an edit field may keep the key, see edit_shortcut_guard.h), then the
// control gets the key press and release. The control's window must be shown.
void TypeKey(Control& control, int virtual_key, ShiftState shift = {});

}  // namespace pelorin::gui
