#pragma once

#include <string>
#include <string_view>

#include "gui/menus_keys/keys.h"

namespace pelorin::gui {

// A key with its modifiers, as menus show it and accelerators match it. key 0 = none.
struct Shortcut {
  int key = 0;  // virtual key code
  ShiftState shift;
  bool Empty() const { return key == 0; }
  friend bool operator==(const Shortcut& a, const Shortcut& b) {
    return a.key == b.key && a.shift.control == b.shift.control && a.shift.shift == b.shift.shift &&
           a.shift.alt == b.shift.alt;
  }
};

// Reads "Ctrl+O", "Alt+Enter", "Shift+Del", "F5", "Del", "Ins": modifiers "Ctrl+", "Shift+",
// "Alt+" in any order, then a letter, digit, "F1".."F24" or a key name ("Del", "Ins", "Enter",
// "Esc", "Space", "Tab", "Backspace", "Home", "End", "PgUp", "PgDn", "Left", "Up", "Right",
// "Down"). An empty or unknown text gives the empty shortcut.
Shortcut ParseShortcut(std::string_view text);
// The text of a shortcut in the same notation ("" for none).
std::string ShortcutText(const Shortcut& shortcut);

}  // namespace pelorin::gui
