/*
 * Sorts the program's parameters into a command, a flag and leftover text, and looks up switch
 * values by name. The scan accepts a keyword with or without a switch prefix, whereas
 * GetSwitchValue skips parameters that lack one.
 */
#include "shell/program/command_line.h"

#include "platform/text_time/text.h"

namespace pelorin::shell {

namespace {

bool IsSwitchPrefix(char c) { return c == '-' || c == '/'; }

std::string_view WithoutSwitchPrefix(std::string_view parameter) {
  if (!parameter.empty() && IsSwitchPrefix(parameter.front())) parameter.remove_prefix(1);
  return parameter;
}

}  // namespace

// The unsigned cast keeps bytes above 0x7F from counting as negative and being trimmed. The result
// is a view into the caller's text, which must outlive it.
std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

CommandLineScan ScanCommandLine(std::span<const std::string> parameters, int32_t command) {
  CommandLineScan scan;
  scan.command = command;
  for (const std::string& parameter : parameters) {
    const std::string_view text = WithoutSwitchPrefix(parameter);
    bool taken = false;
    for (size_t k = 0; k < std::size(kCommandKeywords); ++k) {
      if (SameText(text, kCommandKeywords[k])) {
        // Relies on the keywords standing in the order of the command constants: "GenPwd" has k =
        // 2 and gives 0x8003.
        scan.command = command::kSaveForm + static_cast<int32_t>(k);
        taken = true;
      }
    }
    if (!taken && SameText(text, kAutoActionSwitch)) {
      scan.auto_action = true;
      taken = true;
    }
    // An empty parameter is neither a switch nor a keyword and adds nothing.
    if (taken || text.empty()) continue;
    if (!scan.rest.empty()) scan.rest += "\r\n";
    scan.rest += text;
  }
  return scan;
}

bool GetSwitchValue(std::span<const std::string> parameters, std::string_view name,
                    std::string& value) {
  for (const std::string& parameter : parameters) {
    if (parameter.empty() || !IsSwitchPrefix(parameter.front())) continue;
    const std::string_view after = std::string_view(parameter).substr(1);
    // With the name "user", "-username" matches too and yields "name".
    if (after.size() < name.size() || !SameText(after.substr(0, name.size()), name)) continue;
    std::string_view found = TrimControls(after.substr(name.size()));
    if (!found.empty() && found.front() == ':') found.remove_prefix(1);
    value = !found.empty() && found.front() == '"' ? StripQuotes(found) : std::string(found);
    return true;
  }
  // Clears what an earlier call may have left in the caller's string.
  value.clear();
  return false;
}

std::string StripQuotes(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::string(text);
  std::string unquoted;
  // Starts after the opening quote: "a""b"c gives a"b, the doubled quote becoming one and the c
  // being dropped.
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '"') {
      unquoted += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      unquoted += '"';
      ++i;
    } else {
      return unquoted;  // the closing quote; what follows is dropped
    }
  }
  return std::string(text);  // never closed: not a quoted text
}

}  // namespace pelorin::shell
