// The accounts' own pictures and the disabled mark drawn over them: each picture is drawn, the
// user and the group look different, the mark covers only its corner, and a list row with an
// overlay shows the mark over the row's picture.
#include "gui/drawing/account_pictures.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "gui/drawing/image_list.h"
#include "gui/drawing/named_icons.h"
#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

class AccountPicturesTest : public testing::GuiTest {};

uint32_t Alpha(uint32_t argb) { return argb >> 24; }

int OpaquePixels(const Image& image, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += Alpha(image.Pixel(x, y)) > 128 ? 1 : 0;
  }
  return count;
}

int DifferingPixels(const Image& a, const Image& b) {
  int count = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) count += a.Pixel(x, y) != b.Pixel(x, y) ? 1 : 0;
  }
  return count;
}

TEST_F(AccountPicturesTest, EachPictureIsDrawnAndTheMarkKeepsToItsCorner) {
  for (const int size : {16, 24, 32}) {
    const Image user = PaintAccountPicture(AccountPicture::kUser, size);
    const Image group = PaintAccountPicture(AccountPicture::kGroup, size);
    const Image mark = PaintAccountPicture(AccountPicture::kDisabledMark, size);
    ASSERT_EQ(user.Width(), size);
    ASSERT_EQ(mark.Height(), size);
    const int area = size * size;
    // A figure, not a filled square nor an empty picture.
    for (const Image* picture : {&user, &group}) {
      const int opaque = OpaquePixels(*picture, 0, 0, size, size);
      EXPECT_GT(opaque, area / 4) << size;
      EXPECT_LT(opaque, area * 9 / 10) << size;
    }
    EXPECT_GT(DifferingPixels(user, group), area / 8) << size;
    // The mark leaves the upper left of the picture beneath it alone, fills its lower right,
    // and is red there.
    EXPECT_EQ(OpaquePixels(mark, 0, 0, size / 2, size / 2), 0) << size;
    EXPECT_GT(OpaquePixels(mark, size / 2, size / 2, size, size), area / 8) << size;
    const uint32_t red = mark.Pixel(size * 11 / 16, size * 9 / 16);
    EXPECT_GT((red >> 16) & 0xFF, 0xA0u) << std::hex << red;
    EXPECT_LT((red >> 8) & 0xFF, 0x60u) << std::hex << red;
  }
  // The named pictures of the shared image list are these.
  EXPECT_EQ(
      DifferingPixels(LoadNamedIcon("user16", 16), PaintAccountPicture(AccountPicture::kUser, 16)),
      0);
  EXPECT_EQ(DifferingPixels(LoadNamedIcon("users16", 16),
                            PaintAccountPicture(AccountPicture::kGroup, 16)),
            0);
  if (const char* dir = ::getenv("PELORIN_GUI_PNG_DIR"); dir != nullptr && *dir != '\0') {
    for (const auto& [name, picture] :
         {std::pair{"user", AccountPicture::kUser}, std::pair{"group", AccountPicture::kGroup},
          std::pair{"disabled_mark", AccountPicture::kDisabledMark}}) {
      EXPECT_TRUE(PaintAccountPicture(picture, 16)
                      .Scaled(128, 128)
                      .SavePng(std::string(dir) + "/account_picture_" + name + ".png"));
    }
  }
}

TEST_F(AccountPicturesTest, AnOverlayIsDrawnOverTheImageWhereItIsNotTransparent) {
  ImageList images(16, 16);
  const int user = images.Add(PaintAccountPicture(AccountPicture::kUser, 16));
  const int mark = images.Add(PaintAccountPicture(AccountPicture::kDisabledMark, 16));
  images.SetOverlay(1, mark);
  const Image plain = images.Get(user);
  const Image marked = images.WithOverlay(user, 1);
  EXPECT_EQ(marked.Pixel(3, 3), plain.Pixel(3, 3));
  EXPECT_EQ(marked.Pixel(11, 11), images.Get(mark).Pixel(11, 11));
  EXPECT_GT(DifferingPixels(marked, plain), 16);
  // No overlay, or one that is not set: the image as it is.
  EXPECT_EQ(DifferingPixels(images.WithOverlay(user, 0), plain), 0);
  EXPECT_EQ(DifferingPixels(images.WithOverlay(user, 2), plain), 0);
}

}  // namespace
}  // namespace pelorin::gui
