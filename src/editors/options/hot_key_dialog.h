#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "editors/options/hot_key.h"

namespace pelorin {

namespace gui {
class Button;
class Form;
class GroupBox;
class HotKeyEdit;
class Label;
class Timer;
}  // namespace gui

// The "Set a hot key" dialog: captures a combination from the keyboard or the mouse.
struct THotKeyDialog {
  std::unique_ptr<gui::Form> Form;
  gui::GroupBox* Group = nullptr;
  gui::Label* PromptLabel = nullptr;
  gui::HotKeyEdit* KeyEdit = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  // Follows the modifiers every 250 ms while the dialog exists.
  gui::Timer* ModifierTimer = nullptr;
  // HotKey (given by the caller, handed back), ModifiersHeld and KeyTaken.
  THotKeyCapture Capture;
  // Where the modifiers held now come from (the keyboard; tests put their own here).
  std::function<uint32_t()> ModifierMask = &ModifierKeyMask;

  // AcceptKey: a key or click with the modifiers held now; true when it was taken.
  bool AcceptKey(uint32_t code);
  // What the timer does each 250 ms.
  void TimerTick();
  // The edit shows the combination and OK is enabled exactly when it has a key.
  void ShowHotKey();
};

// Builds the dialog over `parent` without showing it. The caller sets Capture.HotKey and the
// prompt text, runs the form modally (1 OK), reads Capture.HotKey and the edit's text, and
// frees the dialog.
std::unique_ptr<THotKeyDialog> HotKeyDialog(gui::Form* parent);

// The prompt with the action's name in it.
std::string HotKeyPrompt(const std::string& action_text);

}  // namespace pelorin
