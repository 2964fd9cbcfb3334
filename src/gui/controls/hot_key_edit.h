#pragma once

#include <functional>

#include "gui/controls/edit.h"

namespace pelorin::gui {

// A read-only edit that captures key combinations: every key pressed in it, also with Alt or
// Ctrl, reaches OnHotKey before any shortcut, button accelerator or menu of the program could
// take it, and a lone Alt does nothing else. OnHotKey gets the virtual-key code and returns
// true when it takes the key (the key is then consumed); a key it leaves behaves as in any
// read-only edit (Tab moves on). Mouse presses in the edit reach OnHotKeyClick with the button;
// a click it takes is consumed, so it neither moves the caret nor selects.
class HotKeyEdit : public Edit {
 public:
  static HotKeyEdit* Create(Control& parent);
  std::function<bool(HotKeyEdit&, int virtual_key)> OnHotKey;
  std::function<bool(HotKeyEdit&, MouseButton button)> OnHotKeyClick;

 private:
  explicit HotKeyEdit(Control& parent);
};

inline HotKeyEdit* NewHotKeyEdit(Control& parent) { return HotKeyEdit::Create(parent); }

}  // namespace pelorin::gui
