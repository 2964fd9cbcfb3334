#pragma once

#include "gui/drawing/color.h"
#include "gui/drawing/image.h"

namespace pelorin {

// Washes the picture of the browser's page area out for the overlay: each pixel becomes a grey
// of its luminance, with the contrast lowered and lightened, mixed half and half with the
// button-face colour (a plain 0x00BBGGRR colour).
void TintPagePicture(gui::Image& picture, gui::Color button_face);

// The tint of one pixel (0xAARRGGBB; the result is opaque).
uint32_t TintPixel(uint32_t argb, gui::Color button_face);

}  // namespace pelorin
