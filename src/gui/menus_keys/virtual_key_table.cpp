/*
 * Translates between Qt keys and virtual-key codes in both directions. Digits, letters and
 * function keys are computed as offsets within their ranges; other keys are searched in two
 * tables, one for the main keys and one for the keypad. Several Qt keys can share a code, so the
 * order of the range checks, of the tables and of the entries within them decides what the way
 * back returns. VirtualKeyName builds on that way back, and VirtualKeyFromQt is the entry for key
 * events.
 */
#include "gui/menus_keys/virtual_key_table.h"

#include <QKeySequence>
#include <array>

#include "gui/application/qt_internal.h"
#include "gui/menus_keys/keys.h"

namespace pelorin::gui {

namespace {

// Neither side of an entry may be 0, because the searches return 0 for "not found".
struct KeyEntry {
  int qt_key;
  int vk;
};

// Keys outside the keypad. The first entry of a code is its key for the way back.
constexpr std::array kMainKeys = {
    KeyEntry{Qt::Key_Backspace, 0x08},
    KeyEntry{Qt::Key_Tab, 0x09},
    KeyEntry{Qt::Key_Backtab, 0x09},
    KeyEntry{Qt::Key_Clear, 0x0C},
    KeyEntry{Qt::Key_Return, 0x0D},
    KeyEntry{Qt::Key_Enter, 0x0D},
    KeyEntry{Qt::Key_Shift, 0x10},
    KeyEntry{Qt::Key_Control, 0x11},
    KeyEntry{Qt::Key_Alt, 0x12},
    KeyEntry{Qt::Key_AltGr, 0x12},
    KeyEntry{Qt::Key_Pause, 0x13},
    KeyEntry{Qt::Key_CapsLock, 0x14},
    KeyEntry{Qt::Key_Escape, 0x1B},
    KeyEntry{Qt::Key_Space, 0x20},
    KeyEntry{Qt::Key_PageUp, 0x21},
    KeyEntry{Qt::Key_PageDown, 0x22},
    KeyEntry{Qt::Key_End, 0x23},
    KeyEntry{Qt::Key_Home, 0x24},
    KeyEntry{Qt::Key_Left, 0x25},
    KeyEntry{Qt::Key_Up, 0x26},
    KeyEntry{Qt::Key_Right, 0x27},
    KeyEntry{Qt::Key_Down, 0x28},
    KeyEntry{Qt::Key_Select, 0x29},
    KeyEntry{Qt::Key_Printer, 0x2A},
    KeyEntry{Qt::Key_Execute, 0x2B},
    KeyEntry{Qt::Key_Print, 0x2C},
    KeyEntry{Qt::Key_Insert, 0x2D},
    KeyEntry{Qt::Key_Delete, 0x2E},
    KeyEntry{Qt::Key_Help, 0x2F},
    KeyEntry{Qt::Key_Super_L, 0x5B},
    KeyEntry{Qt::Key_Meta, 0x5B},
    KeyEntry{Qt::Key_Super_R, 0x5C},
    KeyEntry{Qt::Key_Menu, 0x5D},
    KeyEntry{Qt::Key_Sleep, 0x5F},
    KeyEntry{Qt::Key_NumLock, 0x90},
    KeyEntry{Qt::Key_ScrollLock, 0x91},
    KeyEntry{Qt::Key_Back, 0xA6},
    KeyEntry{Qt::Key_Forward, 0xA7},
    KeyEntry{Qt::Key_Refresh, 0xA8},
    KeyEntry{Qt::Key_Stop, 0xA9},
    KeyEntry{Qt::Key_Search, 0xAA},
    KeyEntry{Qt::Key_Favorites, 0xAB},
    KeyEntry{Qt::Key_HomePage, 0xAC},
    KeyEntry{Qt::Key_VolumeMute, 0xAD},
    KeyEntry{Qt::Key_VolumeDown, 0xAE},
    KeyEntry{Qt::Key_VolumeUp, 0xAF},
    KeyEntry{Qt::Key_MediaNext, 0xB0},
    KeyEntry{Qt::Key_MediaPrevious, 0xB1},
    KeyEntry{Qt::Key_MediaStop, 0xB2},
    KeyEntry{Qt::Key_MediaTogglePlayPause, 0xB3},
    KeyEntry{Qt::Key_MediaPlay, 0xB3},
    KeyEntry{Qt::Key_LaunchMail, 0xB4},
    KeyEntry{Qt::Key_LaunchMedia, 0xB5},
    KeyEntry{Qt::Key_Launch0, 0xB6},
    KeyEntry{Qt::Key_Launch1, 0xB7},
    // Punctuation keys of a US layout, unshifted and shifted.
    KeyEntry{Qt::Key_Semicolon, 0xBA},
    KeyEntry{Qt::Key_Colon, 0xBA},
    KeyEntry{Qt::Key_Equal, 0xBB},
    KeyEntry{Qt::Key_Plus, 0xBB},
    KeyEntry{Qt::Key_Comma, 0xBC},
    KeyEntry{Qt::Key_Less, 0xBC},
    KeyEntry{Qt::Key_Minus, 0xBD},
    KeyEntry{Qt::Key_Underscore, 0xBD},
    KeyEntry{Qt::Key_Period, 0xBE},
    KeyEntry{Qt::Key_Greater, 0xBE},
    KeyEntry{Qt::Key_Slash, 0xBF},
    KeyEntry{Qt::Key_Question, 0xBF},
    KeyEntry{Qt::Key_QuoteLeft, 0xC0},
    KeyEntry{Qt::Key_AsciiTilde, 0xC0},
    KeyEntry{Qt::Key_BracketLeft, 0xDB},
    KeyEntry{Qt::Key_BraceLeft, 0xDB},
    KeyEntry{Qt::Key_Backslash, 0xDC},
    KeyEntry{Qt::Key_Bar, 0xDC},
    KeyEntry{Qt::Key_BracketRight, 0xDD},
    KeyEntry{Qt::Key_BraceRight, 0xDD},
    KeyEntry{Qt::Key_Apostrophe, 0xDE},
    KeyEntry{Qt::Key_QuoteDbl, 0xDE},
    // The shifted digits of a US layout.
    KeyEntry{Qt::Key_ParenRight, '0'},
    KeyEntry{Qt::Key_Exclam, '1'},
    KeyEntry{Qt::Key_At, '2'},
    KeyEntry{Qt::Key_NumberSign, '3'},
    KeyEntry{Qt::Key_Dollar, '4'},
    KeyEntry{Qt::Key_Percent, '5'},
    KeyEntry{Qt::Key_AsciiCircum, '6'},
    KeyEntry{Qt::Key_Ampersand, '7'},
    KeyEntry{Qt::Key_Asterisk, '8'},
    KeyEntry{Qt::Key_ParenLeft, '9'},
};

// Keys of the numeric keypad (Qt reports them with the keypad modifier).
constexpr std::array kKeypadKeys = {
    KeyEntry{Qt::Key_Asterisk, 0x6A}, KeyEntry{Qt::Key_Plus, 0x6B},
    KeyEntry{Qt::Key_Minus, 0x6D},    KeyEntry{Qt::Key_Period, 0x6E},
    KeyEntry{Qt::Key_Comma, 0x6E},    KeyEntry{Qt::Key_Delete, 0x6E},
    KeyEntry{Qt::Key_Slash, 0x6F},    KeyEntry{Qt::Key_Enter, 0x0D},
    KeyEntry{Qt::Key_Insert, 0x60},   KeyEntry{Qt::Key_End, 0x61},
    KeyEntry{Qt::Key_Down, 0x62},     KeyEntry{Qt::Key_PageDown, 0x63},
    KeyEntry{Qt::Key_Left, 0x64},     KeyEntry{Qt::Key_Clear, 0x65},
    KeyEntry{Qt::Key_Right, 0x66},    KeyEntry{Qt::Key_Home, 0x67},
    KeyEntry{Qt::Key_Up, 0x68},       KeyEntry{Qt::Key_PageUp, 0x69},
};

constexpr int kNumpad0 = 0x60;
constexpr int kNumpad9 = 0x69;
// Closes the function key range that starts at key::kF1. It must match the Key_F24 bound in
// VirtualKeyFromQtKey, or the two directions would disagree.
constexpr int kF24 = 0x87;

// A Qt key stands at most once in each table, so the order of entries does not matter in this
// direction.
template <size_t N>
int FindVk(const std::array<KeyEntry, N>& table, int qt_key) {
  for (const KeyEntry& e : table) {
    if (e.qt_key == qt_key) {
      return e.vk;
    }
  }
  return 0;
}

// The first entry of a code wins: 0x09 gives Key_Tab and not Key_Backtab, 0x12 gives Key_Alt and
// not Key_AltGr. Moving entries around therefore changes results.
template <size_t N>
int FindQt(const std::array<KeyEntry, N>& table, int vk) {
  for (const KeyEntry& e : table) {
    if (e.vk == vk) {
      return e.qt_key;
    }
  }
  return 0;
}

}  // namespace

int VirtualKeyFromQtKey(int qt_key, bool keypad) {
  // The keypad comes first because the same Qt key has another code there: Key_Minus is 0x6D on
  // the keypad and 0xBD elsewhere.
  if (keypad) {
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
      // Key_7 on the keypad gives 0x60 + 7 = 0x67, the code the keypad table also gives Key_Home,
      // so that key keeps one code whichever of the two Qt reports.
      return kNumpad0 + (qt_key - Qt::Key_0);
    }
    // A keypad key without an entry of its own goes on to the general rules below; Key_Equal, for
    // example, still gets 0xBB.
    if (const int vk = FindVk(kKeypadKeys, qt_key); vk != 0) {
      return vk;
    }
  }
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
    return '0' + (qt_key - Qt::Key_0);
  }
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
    return 'A' + (qt_key - Qt::Key_A);
  }
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    return key::kF1 + (qt_key - Qt::Key_F1);
  }
  // Shifted digits end up here, as they lie outside the Key_0 to Key_9 range: Key_Exclam gives
  // '1'.
  return FindVk(kMainKeys, qt_key);
}

int QtKeyFromVirtualKey(int vk, bool* keypad) {
  // Cleared before any return, so the caller's flag is set even for a code without a key.
  if (keypad != nullptr) {
    *keypad = false;
  }
  if (vk >= '0' && vk <= '9') {
    return Qt::Key_0 + (vk - '0');
  }
  if (vk >= 'A' && vk <= 'Z') {
    return Qt::Key_A + (vk - 'A');
  }
  if (vk >= key::kF1 && vk <= kF24) {
    return Qt::Key_F1 + (vk - key::kF1);
  }
  // These codes come back as digits, so 0x67 is Key_7 with the keypad flag; the navigation entries
  // of the keypad table serve the forward direction only.
  if (vk >= kNumpad0 && vk <= kNumpad9) {
    if (keypad != nullptr) {
      *keypad = true;
    }
    return Qt::Key_0 + (vk - kNumpad0);
  }
  // The main table goes before the keypad table, so the shared code 0x0D gives Key_Return and not
  // the keypad's Key_Enter.
  if (const int qt_key = FindQt(kMainKeys, vk); qt_key != 0) {
    return qt_key;
  }
  // What is left for this table are the operator and decimal codes. 0x6E has three entries, and
  // the first one, Key_Period, is returned.
  const int qt_key = FindQt(kKeypadKeys, vk);
  if (qt_key != 0 && keypad != nullptr) {
    *keypad = true;
  }
  return qt_key;
}

std::string VirtualKeyName(int vk) {
  bool keypad = false;
  const int qt_key = QtKeyFromVirtualKey(vk, &keypad);
  if (qt_key == 0) {
    return {};
  }
  switch (qt_key) {
    // Modifier keys alone have no shortcut text of their own.
    case Qt::Key_Shift:
      return "Shift";
    case Qt::Key_Control:
      return "Ctrl";
    case Qt::Key_Alt:
      return "Alt";
    default:
      break;
  }
  const std::string name = detail::FromQt(QKeySequence(qt_key).toString(QKeySequence::NativeText));
  // The prefix keeps keypad keys apart from main keys with the same Qt key: 0x67 reads "Num 7",
  // while '7' reads "7".
  return keypad ? "Num " + name : name;
}

// The layer's event code uses these two.
namespace detail {

// Only the keypad flag of the modifiers counts. Shift needs no handling, because shifted symbols
// have table entries of their own.
int VirtualKeyFromQt(int qt_key, Qt::KeyboardModifiers modifiers) {
  return VirtualKeyFromQtKey(qt_key, (modifiers & Qt::KeypadModifier) != 0);
}

}  // namespace detail

}  // namespace pelorin::gui
