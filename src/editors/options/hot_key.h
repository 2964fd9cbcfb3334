#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pelorin {

// A hot key of the browser-side commands, 32 bits: a Windows virtual-key code in bits 0-15 (or
// a mouse button: 1 left, 2 right, 4 middle; 0 no key) and the modifier bits below. The
// settings keep the value as it is, so files written by any copy of the program read the same.
inline constexpr uint32_t kHotKeyCodeMask = 0xFFFF;
inline constexpr uint32_t kHotKeyShift = 0x100000;
inline constexpr uint32_t kHotKeyCtrl = 0x200000;
inline constexpr uint32_t kHotKeyAlt = 0x400000;
inline constexpr uint32_t kHotKeyWin = 0x800000;
inline constexpr uint32_t kHotKeyModifierMask =
    kHotKeyShift | kHotKeyCtrl | kHotKeyAlt | kHotKeyWin;
// The hot key is switched off (stored only; never part of a captured combination).
inline constexpr uint32_t kHotKeyDisabled = 0x4000000;

inline constexpr uint32_t kHotKeyLeftClick = 1;
inline constexpr uint32_t kHotKeyRightClick = 2;
inline constexpr uint32_t kHotKeyMiddleClick = 4;

// Settings section of the hot keys, one integer per command word.
inline constexpr const char kHotkeysSection[] = "Hotkeys";
inline constexpr size_t kFormCommandCount = 4;
// The command words of the browser side, in their order.
inline constexpr std::array<const char*, kFormCommandCount> FormCommandWords = {
    "SaveForm", "FillForm", "GenPwd", "OpenVornak"};
// Their default hot keys: Ctrl+Alt+S, Ctrl+Alt+L, Ctrl+Alt+G, Ctrl+Alt+O.
inline constexpr std::array<uint32_t, kFormCommandCount> FormHotKeys = {0x00600053, 0x0060004C,
                                                                        0x00600047, 0x0060004F};

// The action texts of the commands in the Options dialog ("Open %s" with the product name).
std::string FormCommandActionText(size_t index);

// The display text of a value ("Ctrl+Alt+S"); the disabled bit is ignored.
std::string HotKeyToText(uint32_t hot_key);

// The modifier bits of the keys held down now.
uint32_t ModifierKeyMask();

// What the "Set a hot key" dialog does with keys and modifiers, apart from the dialog. Keys and
// clicks complete a combination with the modifiers held at that moment; a timer follows the
// modifiers while no key has been taken, and once every modifier is released a new combination
// may start.
struct THotKeyCapture {
  uint32_t HotKey = 0;
  bool ModifiersHeld = false;
  bool KeyTaken = false;

  // A key or click `code` while the modifiers `modifiers` are held: true when it is taken (the
  // combination is then HotKey).
  bool AcceptKey(uint32_t code, uint32_t modifiers);
  // A timer tick with the modifiers held now: true when HotKey changed (to the bare modifiers).
  bool Tick(uint32_t modifiers);
  // OK may end the dialog: the combination has a key.
  bool Complete() const { return (HotKey & kHotKeyCodeMask) != 0; }
};

// Whether a code completes a combination with these modifiers: the modifier keys themselves
// never do; without modifiers only F2 to F24; with Shift alone only the mouse buttons and F1 to
// F24; with any other modifiers every code.
bool HotKeyCodeAccepted(uint32_t code, uint32_t modifiers);

}  // namespace pelorin
