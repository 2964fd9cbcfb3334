#pragma once

#include <optional>
#include <string>
#include <string_view>

// Edits of the browsers' registration files, which are kept as text: lines are ended by CR LF
// or LF.
namespace pelorin::browsers {

// Where the line after a deleted one starts; nullopt when that is past the end of the text.
using NextLine = std::optional<size_t>;

// Deletes the line that holds `position` with its line break (CR LF or a single LF; a lone CR
// stays).
NextLine DeleteLineAt(std::string& text, size_t position);
// Deletes the line holding the first occurrence of `fragment` (the letters a to z compared
// ignoring case). Nothing when absent; otherwise where the next line starts (which may be past
// the end).
std::optional<NextLine> RemoveLineContaining(std::string& text, std::string_view fragment);
// Deletes the element that starts with `start` and ends with "/>", however many lines it
// takes. False when it is not there.
bool RemoveElement(std::string& text, std::string_view start);

// The fixed texts that mark the extension in the registration files.
inline constexpr std::string_view kInstalledChromeLine =
    "content,install,url,resource:/chrome/ostrevan/";
inline constexpr std::string_view kPackageLine =
    "<RDF:li RDF:resource=\"urn:mozilla:package:ostrevan\"/>";
inline constexpr std::string_view kDescriptionStart =
    "<RDF:Description RDF:about=\"urn:mozilla:package:ostrevan\"";
inline constexpr std::string_view kOverlayLine =
    "<RDF:li>chrome://ostrevan/content/ostrevanOverlay.xul</RDF:li>";

// The file with the line appended (after a line feed, unless the text already ends with one)
// when it does not hold the line yet (case-sensitive); unchanged when it does.
std::string WithRegistrationLine(std::string text, std::string_view line);

}  // namespace pelorin::browsers
