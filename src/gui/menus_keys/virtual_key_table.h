#pragma once

#include <string>

namespace pelorin::gui {

// Keys are known to the program by Windows virtual-key codes: the settings store hot keys in
// them, and a settings file written by an older copy (or on Windows) must read the same. One
// table maps the toolkit's keys onto those codes and back; it only grows, never changes.
//
// The code of a toolkit key (Qt::Key values; `keypad` for keys of the numeric keypad), 0 when
// the key has none. The shifted symbols of the digit and punctuation keys of a US layout give
// the code of their key ("!" the code of "1", "?" that of "/"), as Windows names the key, not
// the character.
int VirtualKeyFromQtKey(int qt_key, bool keypad);
// The toolkit key of a code (0 when none); `keypad` tells whether it lies on the keypad.
int QtKeyFromVirtualKey(int vk, bool* keypad = nullptr);
// The keyboard's name of the key of a code, as shortcut texts show it ("Ctrl", "Alt", "S",
// "F5", "Num 7"); empty for a code without a key.
std::string VirtualKeyName(int vk);

}  // namespace pelorin::gui
