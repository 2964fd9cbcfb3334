/*
 * Converts stored columns between text or a packed integer and structs. Reading does not reject
 * input: damaged or missing parts become zeros, empty strings or a hidden column.
 */
#include "gui/columns/column_line.h"

#include <array>
#include <cstdint>
#include <limits>

namespace pelorin {

// Parsing stops at the first other character: "12px" gives 12, while " 5" gives 0 because a
// leading space is not skipped.
int32_t LenientInt32(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Magnitudes are kept below 2^31 + 1, so the sum never overflows and saturation is exact.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);  // -2^31 at most
  // The limit is one above the largest int32_t, so "2147483648" becomes 2147483647 while
  // "-2147483648" is kept exactly.
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

TzqColumnLine ParseColumnLine(std::string_view line) {
  std::array<std::string_view, 6> fields{};
  size_t start = 0;
  for (size_t n = 0; n < fields.size() && start <= line.size(); ++n) {
    const size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      fields[n] = line.substr(start);
      break;
    }
    fields[n] = line.substr(start, bar - start);
    // After a bar at the very end, start equals the line's size; substr accepts that and gives an
    // empty field.
    start = bar + 1;
  }
  TzqColumnLine result;
  result.Name = std::string(fields[0]);
  result.Caption = std::string(fields[1]);
  result.Id = LenientInt32(fields[2]);
  result.Width = LenientInt32(fields[3]);
  result.WidthChars = LenientInt32(fields[4]);
  result.Visible = fields[5] == "1";
  return result;
}

std::string FormatColumnLine(const TzqColumnLine& line) {
  std::string out;
  // 40 covers the rest at its longest: three numbers of up to 11 characters, five bars and one
  // digit make 39.
  out.reserve(line.Name.size() + line.Caption.size() + 40);
  out += line.Name;
  out += '|';
  out += line.Caption;
  out += '|';
  out += std::to_string(line.Id);
  out += '|';
  out += std::to_string(line.Width);
  out += '|';
  out += std::to_string(line.WidthChars);
  out += '|';
  out += line.Visible ? '1' : '0';
  return out;
}

TzqPackedColumn UnpackOldColumn(int32_t value) {
  // Unsigned bits keep the shift free of sign extension. For example 0x10007805 gives id 5, width
  // 0x078 = 120 and visible.
  const auto bits = static_cast<uint32_t>(value);
  TzqPackedColumn column;
  column.Id = static_cast<int32_t>(bits & 0xFFu);
  column.Width = static_cast<int32_t>((bits >> 8) & 0xFFFu);
  column.Visible = (bits & (1u << 28)) != 0;
  return column;
}

}  // namespace pelorin
