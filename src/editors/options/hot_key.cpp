/*
 * Converts hot key values to text and decides which key presses form a valid combination.
 * THotKeyCapture is a small state machine: Tick follows the held modifiers until AcceptKey takes a
 * key that HotKeyCodeAccepted allows, and KeyTaken then keeps later ticks from overwriting the
 * result until all modifiers are released. The capture reads no keyboard itself; the held
 * modifiers come in as arguments, in the bit layout that ModifierKeyMask produces.
 */
#include "editors/options/hot_key.h"

#include "gui/languages/resource_strings.h"
#include "gui/menus_keys/keyboard_state.h"
#include "gui/menus_keys/virtual_key_table.h"

namespace pelorin {

namespace {

constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr uint32_t kVkLeftWin = 0x5B;
constexpr uint32_t kVkRightWin = 0x5C;
constexpr uint32_t kVkF1 = 0x70;
constexpr uint32_t kVkF2 = 0x71;
constexpr uint32_t kVkF24 = 0x87;

std::string CodeName(uint32_t code) {
  switch (code) {
    case kHotKeyLeftClick:
      return LoadResString("Left click");
    case kHotKeyRightClick:
      return LoadResString("Right click");
    case kHotKeyMiddleClick:
      return LoadResString("Middle click");
    default:
      return gui::VirtualKeyName(static_cast<int>(code));
  }
}

// An empty name adds neither text nor a plus sign, so a part without a name leaves no dangling
// separator.
void AppendName(std::string& text, const std::string& name) {
  if (name.empty()) {
    return;
  }
  if (!text.empty()) {
    text += '+';
  }
  text += name;
}

}  // namespace

std::string FormCommandActionText(size_t index) {
  switch (index) {
    case 0:
      return LoadResString("Save form data");
    case 1:
      return LoadResString("Fill form");
    case 2:
      return LoadResString("Generate password");
    default:
      return FormatText(LoadResString("Open %s"), {"Pelorin"});
  }
}

std::string HotKeyToText(uint32_t hot_key) {
  std::string text;
  if ((hot_key & kHotKeyCtrl) != 0) {
    AppendName(text, gui::VirtualKeyName(kVkControl));
  }
  if ((hot_key & kHotKeyShift) != 0) {
    AppendName(text, gui::VirtualKeyName(kVkShift));
  }
  if ((hot_key & kHotKeyAlt) != 0) {
    AppendName(text, gui::VirtualKeyName(kVkMenu));
  }
  if ((hot_key & kHotKeyWin) != 0) {
    AppendName(text, "Win");
  }
  AppendName(text, CodeName(hot_key & kHotKeyCodeMask));
  return text;
}

uint32_t ModifierKeyMask() {
  const gui::ModifierKeys keys = gui::CurrentModifierKeys();
  return (keys.shift ? kHotKeyShift : 0) | (keys.control ? kHotKeyCtrl : 0) |
         (keys.alt ? kHotKeyAlt : 0) | (keys.win ? kHotKeyWin : 0);
}

bool HotKeyCodeAccepted(uint32_t code, uint32_t modifiers) {
  // Modifier keys have key codes of their own; taking one would complete a combination such as
  // Ctrl+Alt before its letter is pressed.
  if ((code >= kVkShift && code <= kVkMenu) || code == kVkLeftWin || code == kVkRightWin) {
    return false;
  }
  if (modifiers == 0) {
    return code >= kVkF2 && code <= kVkF24;
  }
  if (modifiers == kHotKeyShift) {
    return code == kHotKeyLeftClick || code == kHotKeyRightClick || code == kHotKeyMiddleClick ||
           (code >= kVkF1 && code <= kVkF24);
  }
  return true;
}

bool THotKeyCapture::AcceptKey(uint32_t code, uint32_t modifiers) {
  if (!HotKeyCodeAccepted(code, modifiers)) {
    return false;
  }
  // Code and modifiers occupy separate bits, so OR joins them: 0x53 with 0x600000 gives 0x600053,
  // which is Ctrl+Alt+S.
  HotKey = code | modifiers;
  KeyTaken = true;
  return true;
}

bool THotKeyCapture::Tick(uint32_t modifiers) {
  if (modifiers == 0) {
    // Everything released: the shown modifiers stay (OK stays off) and the next press starts a
    // new combination.
    KeyTaken = false;
    ModifiersHeld = false;
    return false;
  }
  ModifiersHeld = true;
  // A taken key must survive the ticks that come while its modifiers are still held. Without a
  // taken key, new modifiers replace the whole value: from 0x600053, holding Ctrl+Shift gives
  // 0x300000, for which Complete is false.
  if (KeyTaken || modifiers == (HotKey & ~kHotKeyCodeMask)) {
    return false;
  }
  HotKey = modifiers;
  return true;
}

}  // namespace pelorin
