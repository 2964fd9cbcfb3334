#pragma once

namespace pelorin::gui {

// The modifier keys held down right now, as the keyboard reports them (not as the last key
// event said): Shift, Ctrl, Alt and the Windows key (the Super or Meta key here).
struct ModifierKeys {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool win = false;
  friend bool operator==(const ModifierKeys&, const ModifierKeys&) = default;
};

// None held when no application object exists yet.
ModifierKeys CurrentModifierKeys();

// Whether Shift is held down at this moment.
inline bool ShiftKeyHeld() { return CurrentModifierKeys().shift; }

}  // namespace pelorin::gui
