// The washed-out picture of the page: each pixel a lightened grey of lowered contrast, mixed
// half and half with the button face.
#include "integration/fill_wizard/page_picture_tint.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(FillWizardTintTest, PixelsBecomeLightGreysMixedWithTheButtonFace) {
  struct Case {
    const char* what;
    uint32_t pixel;   // 0xAARRGGBB
    gui::Color face;  // 0x00BBGGRR
    uint32_t tinted;
  };
  const Case cases[] = {
      // Luminance 0 gives 72, 255 gives 247 (the contrast is lowered), 127 stays 127 + 32.
      {"black on grey", 0xFF000000u, gui::Rgb(240, 240, 240), 0xFF9C9C9Cu},
      {"white on grey", 0xFFFFFFFFu, gui::Rgb(240, 240, 240), 0xFFF3F3F3u},
      {"middle grey", 0xFF7F7F7Fu, gui::Rgb(240, 240, 240), 0xFFC7C7C7u},
      // Pure red: luminance 30 * 255 / 100 = 76, value 76 + 16 + 32 = 124.
      {"red, each channel of the face kept apart", 0xFFFF0000u, gui::Rgb(0, 100, 255), 0xFF3E70BDu},
      {"transparent pixels become opaque", 0x00000000u, gui::Rgb(0, 0, 0), 0xFF242424u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TintPixel(c.pixel, c.face), c.tinted);
  }
}

TEST(FillWizardTintTest, TheWholePictureIsTinted) {
  gui::Image picture = gui::Image::Blank(3, 2, 0xFFFFFFFFu);
  picture.SetPixel(2, 1, 0xFF000000u);
  TintPagePicture(picture, gui::Rgb(240, 240, 240));
  EXPECT_EQ(picture.Pixel(0, 0), 0xFFF3F3F3u);
  EXPECT_EQ(picture.Pixel(1, 1), 0xFFF3F3F3u);
  EXPECT_EQ(picture.Pixel(2, 1), 0xFF9C9C9Cu);
}

}  // namespace
}  // namespace pelorin
