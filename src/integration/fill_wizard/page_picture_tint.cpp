/*
 * Blends a grey version of a picture with the button-face colour, in place and pixel by pixel;
 * each result depends on its own pixel alone.
 */
#include "integration/fill_wizard/page_picture_tint.h"

#include <algorithm>

namespace pelorin {

uint32_t TintPixel(uint32_t argb, gui::Color button_face) {
  const int red = static_cast<int>(argb >> 16 & 0xFF);
  const int green = static_cast<int>(argb >> 8 & 0xFF);
  const int blue = static_cast<int>(argb & 0xFF);
  const int luminance = (11 * blue + 59 * green + 30 * red) / 100;
  // The weights above add up to 100, so luminance stays within 0 to 255; this line squeezes that
  // range, turning black (0) into 72 and white (255) into 247.
  const int value = std::min(255, luminance + (luminance - 127) * -80 / 250 + 32);
  auto mix = [value](int face) { return static_cast<uint32_t>((value + face) / 2); };
  return 0xFF000000u | mix(gui::RedOf(button_face)) << 16 | mix(gui::GreenOf(button_face)) << 8 |
         mix(gui::BlueOf(button_face));
}

void TintPagePicture(gui::Image& picture, gui::Color button_face) {
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      picture.SetPixel(x, y, TintPixel(picture.Pixel(x, y), button_face));
    }
  }
}

}  // namespace pelorin
