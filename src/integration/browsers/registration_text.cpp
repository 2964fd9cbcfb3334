/*
 * Edits registration texts in memory, a line at a time; reading and writing the files is left to
 * callers. FindAsciiNoCase finds a place, LineStart and LineEnd widen it to its line, and
 * DeleteLineAt cuts that out and returns where the next line now starts. RemoveElement goes on
 * from there for elements of several lines.
 */
#include "integration/browsers/registration_text.h"

namespace pelorin::browsers {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

size_t FindAsciiNoCase(std::string_view text, std::string_view fragment) {
  // An empty fragment counts as not found; otherwise it would match at 0 and cost the text its
  // first line.
  if (fragment.empty() || fragment.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + fragment.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < fragment.size() && AsciiLower(text[i + k]) == AsciiLower(fragment[k])) ++k;
    if (k == fragment.size()) return i;
  }
  return std::string_view::npos;
}

size_t LineStart(const std::string& text, size_t position) {
  while (position > 0 && text[position - 1] != '\r' && text[position - 1] != '\n') --position;
  return position;
}

size_t LineEnd(const std::string& text, size_t position) {
  const size_t end = text.find_first_of("\r\n", position);
  return end == std::string::npos ? text.size() : end;
}

}  // namespace

// With "a\r\nb\r\nc" and position 3, the "b" and its break go, the text is "a\r\nc", and 3 is
// returned, where "c" now starts.
NextLine DeleteLineAt(std::string& text, size_t position) {
  if (position >= text.size()) return std::nullopt;
  const size_t start = LineStart(text, position);
  text.erase(start, LineEnd(text, start) - start);
  if (text.compare(start, 2, "\r\n") == 0) {
    text.erase(start, 2);
  } else if (start < text.size() && text[start] == '\n') {
    text.erase(start, 1);
  }
  return start < text.size() ? NextLine(start) : std::nullopt;
}

std::optional<NextLine> RemoveLineContaining(std::string& text, std::string_view fragment) {
  const size_t at = FindAsciiNoCase(text, fragment);
  if (at == std::string_view::npos) return std::nullopt;
  return DeleteLineAt(text, at);
}

bool RemoveElement(std::string& text, std::string_view start) {
  const size_t at = FindAsciiNoCase(text, start);
  if (at == std::string_view::npos) return false;
  // An element that ends on its first line goes with that line alone; the element after it is
  // not touched.
  const size_t first_end = LineEnd(text, at);
  // Must be worked out before the deletion, which takes this line away.
  const bool ends_here = text.substr(at, first_end - at).find("/>") != std::string::npos;
  const NextLine next = DeleteLineAt(text, at);
  if (ends_here || !next) return true;
  const size_t close = text.find("/>", *next);
  if (close == std::string::npos) return true;  // no end: the rest stays as it is
  // Cuts up to the "/>", which then stands at the start of a line, so the next call removes it
  // with the rest of its line.
  text.erase(*next, close - *next);
  DeleteLineAt(text, *next);
  return true;
}

std::string WithRegistrationLine(std::string text, std::string_view line) {
  // The line is also found inside a longer one. Otherwise "a" becomes "a", a break, the line and a
  // final break.
  if (text.find(line) != std::string::npos) return text;
  if (text.empty() || text.back() != '\n') text += '\n';
  text += line;
  text += '\n';
  return text;
}

}  // namespace pelorin::browsers
