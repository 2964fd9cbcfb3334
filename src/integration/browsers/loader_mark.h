#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelorin::browsers {

// Which copy of the program an installed extension belongs to, by the LoaderExe line of the
// overlay script in `folder` (ending with "/").
enum class LoaderOwner {
  kNone = 0,       // no script, or no LoaderExe line in it
  kThisCopy = 1,   // it names this program (ignoring case)
  kOtherCopy = 2,  // it names another program
};
LoaderOwner IsSameLoader(const std::string& folder);
// The program path a script's LoaderExe line names (its string literal's escapes undone, the
// doubled backslashes of older scripts too); nothing without such a line.
std::optional<std::string> LoaderPathIn(const std::string& script);

// A text as the inside of a JavaScript string in double quotes: backslash, quote and line breaks
// escaped, other control characters and the line separators as "\u" escapes, so that no path
// ends the string or the line early.
std::string JavaScriptStringText(std::string_view text);
// The value of a JavaScript string whose text begins `literal` (after the opening quote), with
// `end` set to the closing quote's position; nothing when the string does not end on its line.
std::optional<std::string> JavaScriptStringValue(std::string_view literal, size_t& end);
// The script with the program path written after the first LoaderExe mark; unchanged when the
// mark is absent.
std::string WithLoaderPath(std::string script, const std::string& program_path);

}  // namespace pelorin::browsers
