#pragma once

// The text form of one stored column: the line "name|caption|id|width|chars|visible" of the
// current settings layout, and the packed integer of the older layout.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin {

struct TzqColumnLine {
  std::string Name;
  std::string Caption;
  int32_t Id = 0;
  int32_t Width = 0;
  int32_t WidthChars = 0;
  bool Visible = false;
};

// A number the way stored column lines hold it: an optional sign and the leading decimal
// digits, whatever follows; 0 when there are no digits. Values beyond 32 bits saturate. Never
// fails.
int32_t LenientInt32(std::string_view text);

// Cuts the line at each "|": name, caption, id, width, chars and visible, in that order; a
// missing field is empty (0 for numbers), fields after the sixth are ignored. Names and
// captions are stored without escaping, so a "|" inside one ends it. Visible only for a last
// field of exactly "1".
TzqColumnLine ParseColumnLine(std::string_view line);
// "%s|%s|%d|%d|%d|%s" with "1" or "0" for visible.
std::string FormatColumnLine(const TzqColumnLine& line);

// The older layout's "Col<i>" integer: bits 0 to 7 the id, bits 8 to 19 the width in pixels,
// bit 28 visible.
struct TzqPackedColumn {
  int32_t Id = 0;
  int32_t Width = 0;
  bool Visible = false;
};
TzqPackedColumn UnpackOldColumn(int32_t value);

}  // namespace pelorin
