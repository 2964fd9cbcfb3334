#include "platform/program/desktop_entry.h"

#include "platform/text_time/text.h"

namespace pelorin {

std::optional<std::string> DesktopExecCommand(const std::string& program_path,
                                              const std::string& arguments) {
  // An entry is UTF-8 text: a path of other bytes cannot be written into one.
  if (!IsValidUtf8(program_path)) return std::nullopt;
  std::string command = "\"";
  for (const char c : program_path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    switch (c) {
      case '"':
      case '`':
      case '$':
        command += "\\\\";
        command += c;
        break;
      case '\\':
        command += "\\\\\\\\";
        break;
      case '%':
        command += "%%";
        break;
      default:
        command += c;
    }
  }
  command += '"';
  return command + arguments;
}

}  // namespace pelorin
