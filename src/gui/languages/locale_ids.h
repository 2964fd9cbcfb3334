#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin {

// Windows locale ids, as installers and language packs name languages: 1031 = German (Germany),
// 9 = English (no country).
// The three-letter abbreviation of a locale's language ("DEU", "ENU", "ENG"); for a locale of a
// language only (an id below 256) just its first two letters ("EN"). Empty for an unknown id.
std::string LanguageExtFromLCID(uint32_t lcid);

// The locale id of a POSIX locale name ("de_DE.UTF-8", "pt_BR", "fr"); English (United States)
// for "C", "POSIX" and names it does not know.
uint32_t LcidFromLocaleName(std::string_view name);

// The user's locale id, from LC_ALL, LC_MESSAGES or LANG (the first that is set).
uint32_t UserDefaultLCID();

}  // namespace pelorin
