/*
 * Reads shortcut texts such as "Ctrl+O" into a key code with modifiers and writes them back in the
 * same notation. ParseShortcut strips the modifier prefixes and passes what is left to KeyOfName;
 * ShortcutText goes the other way. Both use kNamedKeys, so a name added there is read and shown
 * alike.
 */
#include "gui/menus_keys/shortcut.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/text_time/text.h"

namespace pelorin::gui {

namespace {

struct NamedKey {
  std::string_view name;
  int key;
};

constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"Del", key::kDelete},
    {"Ins", key::kInsert},
    {"Enter", key::kReturn},
    {"Esc", key::kEscape},
    {"Space", key::kSpace},
    {"Tab", key::kTab},
    {"Backspace", key::kBack},
    {"Home", key::kHome},
    {"End", key::kEnd},
    {"PgUp", key::kPrior},
    {"PgDn", key::kNext},
    {"Left", key::kLeft},
    {"Up", key::kUp},
    {"Right", key::kRight},
    {"Down", key::kDown},
}};

// The name must not be empty, since its first character is read unchecked; ParseShortcut sees to
// that. The result is 0 for an unknown name.
int KeyOfName(std::string_view name) {
  if (name.size() == 1) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return 0;
  }
  // "F5" gives kF1 + 4. "F25" is out of range and falls through to the table, which has no such
  // name.
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    const int n = std::atoi(std::string(name.substr(1)).c_str());
    if (n >= 1 && n <= 24) return key::kF1 + n - 1;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (SameText(k.name, name)) return k.key;
  }
  return 0;
}

}  // namespace

Shortcut ParseShortcut(std::string_view text) {
  Shortcut result;
  static constexpr std::array<std::pair<std::string_view, int>, 3> kModifiers = {
      {{"Ctrl+", 0}, {"Shift+", 1}, {"Alt+", 2}}};
  bool found = true;
  // Passes repeat until one strips nothing: "Alt+Ctrl+O" loses "Alt+" in the first pass and
  // "Ctrl+" in the second.
  while (found) {
    found = false;
    for (const auto& [prefix, which] : kModifiers) {
      // The strict comparison leaves a bare "Ctrl+" whole, so it is looked up as a key name and
      // fails.
      if (text.size() > prefix.size() && StartsWithText(text, prefix)) {
        (which == 0   ? result.shift.control
         : which == 1 ? result.shift.shift
                      : result.shift.alt) = true;
        text.remove_prefix(prefix.size());
        found = true;
      }
    }
  }
  result.key = text.empty() ? 0 : KeyOfName(text);
  // An unknown key also discards the modifiers already read.
  if (result.key == 0) return Shortcut{};
  return result;
}

std::string ShortcutText(const Shortcut& shortcut) {
  if (shortcut.Empty()) return {};
  std::string text;
  if (shortcut.shift.control) text += "Ctrl+";
  if (shortcut.shift.shift) text += "Shift+";
  if (shortcut.shift.alt) text += "Alt+";
  const int k = shortcut.key;
  if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) {
    text += static_cast<char>(k);
  } else if (k >= key::kF1 && k < key::kF1 + 24) {
    text += "F" + std::to_string(k - key::kF1 + 1);
  } else {
    for (const NamedKey& named : kNamedKeys) {
      if (named.key == k) {
        text += named.name;
        break;
      }
    }
  }
  return text;
}

}  // namespace pelorin::gui
