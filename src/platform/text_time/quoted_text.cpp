/*
 * Escapes the text in one pass: the switch handles the characters with short escapes, and its
 * default branch decides between \xNN and a plain copy.
 */
#include "platform/text_time/quoted_text.h"

#include <cstdio>

namespace pelorin {

std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          // Holds the backslash, the x, two digits and the terminating zero.
          char buffer[5];
          std::snprintf(buffer, sizeof(buffer), "\\x%02x", u);
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace pelorin
