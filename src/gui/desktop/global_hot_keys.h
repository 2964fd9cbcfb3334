#pragma once

#include <functional>
#include <memory>

#include "gui/menus_keys/keyboard_state.h"

namespace pelorin::gui {

// Hot keys of the whole desktop: a combination registered here reaches OnHotKey whichever
// program has the keyboard. Only an X11 session can grant such a global grab; under Wayland
// (and on the offscreen platform) nothing is registered and Register says so. Keys are
// Windows virtual-key codes (see virtual_key_table.h).
class GlobalHotKeys {
 public:
  GlobalHotKeys();
  ~GlobalHotKeys();
  GlobalHotKeys(const GlobalHotKeys&) = delete;
  GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

  // Whether the desktop offers global grabs at all.
  static bool Available();
  // Grabs the combination under `id` (replacing what `id` held). False when the desktop has
  // no global grabs, the key has no place on the keyboard, or another program holds it.
  bool Register(int id, int virtual_key, ModifierKeys modifiers);
  void Unregister(int id);
  void UnregisterAll();

  // Runs on the GUI thread after the key was pressed, outside the event that brought it.
  std::function<void(int id)> OnHotKey;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin::gui
