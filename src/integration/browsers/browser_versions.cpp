/*
 * Turns browser registry names into comparable numbers. A name is split at its first digit, the
 * rest is packed into one integer with the major number on top, and IsNewFirefox compares product
 * text and number separately.
 */
#include "integration/browsers/browser_versions.h"

#include <limits>

#include "integration/browsers/browser_names.h"
#include "platform/text_time/text.h"

namespace pelorin::browsers {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits at `pos` as a number; 0 when empty or beyond the signed 32-bit range.
uint32_t DigitRun(std::string_view text, size_t& pos) {
  uint64_t value = 0;
  bool too_large = false;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    // After an overflow the loop goes on consuming digits without adding them, so `pos` still ends
    // behind the run and the next group starts correctly. 2147483647 is kept, 2147483648 gives 0.
    if (!too_large) {
      value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
      too_large = value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    }
  }
  return too_large ? 0 : static_cast<uint32_t>(value);
}

}  // namespace

ProductVersion SplitProductVersion(std::string_view text) {
  size_t digit = 0;
  while (digit < text.size() && !IsDigit(text[digit])) ++digit;
  ProductVersion result;
  // Trimming drops the blank before the digit; with it left in, "Mozilla Firefox 1.5" would not
  // match the product name in IsNewFirefox.
  result.product = std::string(TrimAscii(text.substr(0, digit)));
  result.version = std::string(text.substr(digit));
  return result;
}

int32_t VersionToInt(std::string_view text) {
  uint32_t groups[3] = {0, 0, 0};
  size_t pos = 0;
  for (uint32_t& group : groups) {
    group = DigitRun(text, pos);
    while (pos < text.size() && !IsDigit(text[pos])) ++pos;
  }
  const uint32_t a = groups[0] % 65536;
  const uint32_t b = groups[1] % 65536;
  const uint32_t c = groups[2] > 255 ? 255 : groups[2];
  return static_cast<int32_t>((((a << 8) | b) << 16) | c);
}

int32_t NameVersion(std::string_view name) {
  return VersionToInt(SplitProductVersion(name).version);
}

bool IsNewFirefox(std::string_view name) {
  const ProductVersion split = SplitProductVersion(name);
  return SameText(split.product, "Mozilla Firefox") &&
         VersionToInt(split.version) >= kFirefox15Version;
}

}  // namespace pelorin::browsers
