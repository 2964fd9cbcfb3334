#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelorin {

// A 32-bit integer from text the way settings read it: white space around it, an optional sign,
// then decimal digits, or "$" / "0x" and up to 8 hexadecimal digits (taken as the bit pattern).
// Nothing for any other text or a number out of range.
std::optional<int32_t> ParseInt32(std::string_view text);
// Only an optional sign and decimal digits (with white space around).
std::optional<int32_t> ParseDecimalInt32(std::string_view text);

}  // namespace pelorin
