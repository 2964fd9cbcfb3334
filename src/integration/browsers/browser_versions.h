#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin::browsers {

// A registry name of a browser ("Mozilla Firefox 1.5.0.4") split at its first decimal digit.
struct ProductVersion {
  std::string product;  // the text before the digit, blanks trimmed
  std::string version;  // from the digit to the end; empty without a digit
};
ProductVersion SplitProductVersion(std::string_view text);

// The version number of up to three groups of digits a.b.c: ((a shl 8) or b) shl 16 or c, with a
// and b taken modulo 65536, c limited to 255 and the bits beyond 32 lost; missing groups count 0
// and a fourth group is ignored. A group is the run of digits at the current place (0 when
// empty or too large), followed by every non-digit, which is skipped.
int32_t VersionToInt(std::string_view text);

// The version number of a browser's registry name.
int32_t NameVersion(std::string_view name);
// Firefox 1.5 and later keep the extension in the user's data folder; other members of the
// family get it inside the browser's folder.
bool IsNewFirefox(std::string_view name);

}  // namespace pelorin::browsers
