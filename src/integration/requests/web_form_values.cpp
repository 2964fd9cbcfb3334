/*
 * Puts a comma before each pair but the first: a with 1, then b with x"y, gives
 * "a"="1","b"="x""y".
 */
#include "integration/requests/web_form_values.h"

#include <utility>

namespace pelorin {
namespace {

void AppendQuoted(std::string& text, std::string_view part) {
  text += '"';
  for (const char c : part) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

}  // namespace

void ValuesText::Add(std::string_view name, std::string_view value) {
  if (!text_.empty()) text_ += ',';
  AppendQuoted(text_, name);
  text_ += '=';
  AppendQuoted(text_, value);
}

// The exchange leaves an empty string, so the next Add writes no leading comma.
std::string ValuesText::Take() { return std::exchange(text_, std::string()); }

}  // namespace pelorin
