#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace pelorin {

// Every text the program shows is looked up here by its built-in English form, so a language
// pack only has to map English texts to its own. One provider serves the whole process; it is
// switched by the interface-language code and is empty (the built-in texts) until then.
std::string LoadResString(std::string_view text);

using StringTable = std::map<std::string, std::string, std::less<>>;
// Replaces the texts in use; nullptr = the built-in texts.
void SetResourceStrings(std::shared_ptr<const StringTable> table);
// Changes whenever the texts are switched (cached translations are loaded again).
uint64_t ResourceStringsGeneration();

// Replaces "%s" and "%d" in `format` by the arguments in order ("%%" is one "%"). A missing
// argument leaves its place empty; the arguments are never interpreted as formats.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace pelorin
