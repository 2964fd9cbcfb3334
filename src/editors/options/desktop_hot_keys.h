#pragma once

#include <cstdint>
#include <vector>

#include "gui/services/editor_services.h"

namespace pelorin {

namespace gui {
class GlobalHotKeys;
}

// Whether a stored hot key can be grabbed from the desktop: it is switched on and names a key
// (mouse buttons are not grabbed).
bool HotKeyRegistrable(uint32_t hot_key);

// Registers every registrable hot key with the desktop under its position in `hot_keys` as id
// (so the caller finds the command word again) and returns the positions that were granted.
// Without an X11 session nothing is granted.
std::vector<size_t> RegisterFormHotKeys(
    gui::GlobalHotKeys& desktop, const std::vector<gui::EditorServices::FormHotKey>& hot_keys);

}  // namespace pelorin
