/*
 * Both public parsers share Parse, which trims the text, takes off one sign and then reads either
 * hexadecimal or decimal digits to the end. An unexpected character makes the whole text fail, so
 * no partial number comes back.
 */
#include "platform/text_time/number_text.h"

#include "platform/text_time/text.h"

namespace pelorin {

namespace {

std::optional<int32_t> Parse(std::string_view text, bool allow_hex) {
  text = TrimAscii(text);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  if (allow_hex &&
      (text.front() == '$' || text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X")) {
    text.remove_prefix(text.front() == '$' ? 1 : 2);
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return std::nullopt;
      value = value * 16 + static_cast<uint32_t>(d);
    }
    // The digits are a bit pattern, so "$FFFFFFFF" gives -1. Negating in unsigned arithmetic
    // avoids signed overflow for "-$80000000".
    const auto result = static_cast<int32_t>(value);
    return negative ? static_cast<int32_t>(0u - value) : result;
  }
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping here keeps a long run of digits from overflowing the 64-bit value. The limit lets
    // 2147483648 through because it is valid after a minus sign; without one, the check below
    // rejects it.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<int32_t> ParseInt32(std::string_view text) { return Parse(text, true); }

std::optional<int32_t> ParseDecimalInt32(std::string_view text) { return Parse(text, false); }

}  // namespace pelorin
