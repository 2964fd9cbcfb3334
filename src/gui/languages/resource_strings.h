#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// FormatText, which fills in most of the texts looked up here.
#include "platform/text_time/text.h"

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

}  // namespace pelorin
