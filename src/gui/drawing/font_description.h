#pragma once

#include <string>

namespace pelorin::gui {

// A font as the dialogs describe it. `height` follows the usual convention of the layouts:
// negative = character height in pixels (-11 is the 8-point dialog font at 96 dpi), positive =
// cell height including the internal leading, 0 = the default size.
struct FontSpec {
  std::string name;
  int height = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// The character height in pixels that a FontSpec height stands for (the cell height of a
// positive value holds about one fifth of internal leading).
int FontPixelSize(int height);

}  // namespace pelorin::gui
