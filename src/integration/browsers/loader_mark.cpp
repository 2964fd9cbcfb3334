/*
 * Writes the program's path into the overlay script as a JavaScript string and reads it back to
 * tell which copy of the program an installed script names. WithLoaderPath escapes the path with
 * JavaScriptStringText and puts it behind the mark; LoaderPathIn finds the same mark and undoes
 * the escapes with JavaScriptStringValue. IsSameLoader uses the reading half on an installed
 * script and compares the result with the running program.
 */
#include "integration/browsers/loader_mark.h"

#include <cstdint>

#include "integration/browsers/browser_files.h"
#include "integration/browsers/browser_names.h"
#include "platform/program/program_paths.h"
#include "platform/text_time/text.h"

namespace pelorin::browsers {

namespace {

// Three bytes are enough here, since the caller passes four hex digits, 0xFFFF at most. 0xE9 gives
// C3 A9, and 0x2028 gives E2 80 A8.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits of a "\u" escape at `at`; nullopt when they are not there.
std::optional<uint32_t> UnicodeEscape(std::string_view text, size_t at) {
  // Checked before the loop, so a text cut off inside the escape is never read past its end.
  if (at + 4 > text.size()) return std::nullopt;
  uint32_t code = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) return std::nullopt;
    code = code * 16 + static_cast<uint32_t>(digit);
  }
  return code;
}

}  // namespace

std::string JavaScriptStringText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        result += "\\\\";
        break;
      case '"':
        result += "\\\"";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          result += "\\u00";
          result += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
          result += kHex[static_cast<unsigned char>(c) & 0xF];
        } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
          // The line and paragraph separators end a line in older scripts.
          result += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          // The loop's own step passes the first of the three bytes, so two more are skipped here.
          i += 2;
        } else {
          result += c;
        }
    }
  }
  return result;
}

// For the text a\\b"; the value is a\b and `end` is 4, the index of the quote. `end` is set only
// on success, so callers must look at the result first.
std::optional<std::string> JavaScriptStringValue(std::string_view literal, size_t& end) {
  std::string value;
  for (size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '"') {
      end = i;
      return value;
    }
    if (c == '\n' || c == '\r') return std::nullopt;  // a literal does not go past its line
    if (c != '\\') {
      value += c;
      continue;
    }
    // A backslash as the last character escapes nothing, so the string counts as unfinished.
    if (++i == literal.size()) return std::nullopt;
    switch (const char escaped = literal[i]) {
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case 'u': {
        const std::optional<uint32_t> code = UnicodeEscape(literal, i + 1);
        if (!code) return std::nullopt;
        AppendUtf8(value, *code);
        // `i` stands on the "u"; four more put it on the last digit, and the loop steps past that.
        i += 4;
        break;
      }
      default:
        value += escaped;  // "\\", "\"" and any other character as itself
    }
  }
  return std::nullopt;
}

// The path is inserted and nothing is replaced: what follows the mark stays behind it, so filling
// the same script twice would leave two paths side by side.
std::string WithLoaderPath(std::string script, const std::string& program_path) {
  const size_t mark = script.find(kLoaderMark);
  if (mark != std::string::npos) {
    script.insert(mark + kLoaderMark.size(), JavaScriptStringText(program_path));
  }
  return script;
}

std::optional<std::string> LoaderPathIn(const std::string& script) {
  const size_t mark = script.find(kLoaderMark);
  if (mark == std::string::npos) return std::nullopt;
  const size_t start = mark + kLoaderMark.size();
  size_t end = 0;
  std::optional<std::string> path =
      JavaScriptStringValue(std::string_view(script).substr(start), end);
  // The line goes on as the mark's statement ends: the closing quote, then ";".
  if (!path || script.compare(start + end, kLoaderEnd.size(), kLoaderEnd) != 0) {
    return std::nullopt;
  }
  return path;
}

LoaderOwner IsSameLoader(const std::string& folder) {
  const std::string file = folder + std::string(kOverlayScript);
  if (!FileExists(file)) return LoaderOwner::kNone;
  // A script whose path cannot be read counts as no loader, not as another copy's.
  const std::optional<std::string> path = LoaderPathIn(ReadTextFile(file));
  if (!path) return LoaderOwner::kNone;
  // Both paths go through GetLongFileName, so that they are compared in the same form.
  return AnsiSameText(GetLongFileName(ProgramPath()), GetLongFileName(*path))
             ? LoaderOwner::kThisCopy
             : LoaderOwner::kOtherCopy;
}

}  // namespace pelorin::browsers
