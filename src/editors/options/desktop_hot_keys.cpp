/*
 * Turns stored hot key values into desktop-wide registrations. RegisterFormHotKeys walks the list,
 * drops what HotKeyRegistrable refuses and splits each remaining value into a key code and
 * modifier flags for the desktop.
 */
#include "editors/options/desktop_hot_keys.h"

#include "editors/options/hot_key.h"
#include "gui/desktop/global_hot_keys.h"

namespace pelorin {

bool HotKeyRegistrable(uint32_t hot_key) {
  const uint32_t code = hot_key & kHotKeyCodeMask;
  return (hot_key & kHotKeyDisabled) == 0 && code != 0 && code != kHotKeyLeftClick &&
         code != kHotKeyRightClick && code != kHotKeyMiddleClick;
}

std::vector<size_t> RegisterFormHotKeys(
    gui::GlobalHotKeys& desktop, const std::vector<gui::EditorServices::FormHotKey>& hot_keys) {
  std::vector<size_t> granted;
  for (size_t i = 0; i < hot_keys.size(); ++i) {
    const uint32_t value = hot_keys[i].value;
    const int id = static_cast<int>(i);
    // Freed before the check, so a hot key that is now disabled or has no key also gives up a
    // registration made earlier under its id.
    desktop.Unregister(id);
    if (!HotKeyRegistrable(value)) {
      continue;
    }
    const gui::ModifierKeys modifiers{(value & kHotKeyShift) != 0, (value & kHotKeyCtrl) != 0,
                                      (value & kHotKeyAlt) != 0, (value & kHotKeyWin) != 0};
    if (desktop.Register(id, static_cast<int>(value & kHotKeyCodeMask), modifiers)) {
      granted.push_back(i);
    }
  }
  return granted;
}

}  // namespace pelorin
