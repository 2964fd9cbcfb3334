// The program's own icon: a picture made for each size desktops ask for, pictures at other sizes
// from the next larger one, the windows that carry it, and the notification area's icon drawn
// at the size of its place.
#include "gui/drawing/program_icon.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QWidget>
#include <string>

#include "gui/desktop/tray_icon.h"
#include "gui/drawing/named_icons.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

class ProgramIconTest : public testing::GuiTest {};

uint8_t Alpha(const Image& image, int x, int y) { return image.Pixel(x, y) >> 24; }

// The icon's tile fills the middle and leaves the corners clear (it has rounded corners).
void ExpectTheIconsShape(const Image& image, int size) {
  ASSERT_FALSE(image.IsNull());
  EXPECT_EQ(image.Width(), size);
  EXPECT_EQ(image.Height(), size);
  EXPECT_EQ(Alpha(image, size / 2, size / 2), 255);
  EXPECT_EQ(Alpha(image, 0, 0), 0);
  EXPECT_EQ(Alpha(image, size - 1, size - 1), 0);
}

TEST_F(ProgramIconTest, EachDesktopSizeHasItsOwnPictureAndOtherSizesAreScaled) {
  for (const int size : kProgramIconSizes) {
    SCOPED_TRACE(size);
    const std::string png = ProgramIconPng(size);
    ASSERT_EQ(png.substr(1, 3), "PNG");
    ExpectTheIconsShape(Image::FromData(png), size);
    ExpectTheIconsShape(ProgramIcon(size), size);
  }
  for (const int size : {20, 26, 40, 300}) {
    SCOPED_TRACE(size);
    ExpectTheIconsShape(ProgramIcon(size), size);
    EXPECT_EQ(ProgramIconPng(size), "") << "no file is made for this size";
  }
  EXPECT_TRUE(ProgramIcon(0).IsNull());
  EXPECT_NE(ProgramIconSvg().find("<svg"), std::string::npos);
  EXPECT_EQ(ProgramIconPictures().size(), kProgramIconSizes.size());
  // The about box and the other places that ask for the program's icon by name get it.
  const Image named = LoadNamedIcon("MAINICON", 48);
  ASSERT_FALSE(named.IsNull());
  const Image own = ProgramIcon(48);
  EXPECT_EQ(named.Pixel(24, 40), own.Pixel(24, 40));
  EXPECT_EQ(named.Pixel(10, 10), own.Pixel(10, 10));
}

TEST_F(ProgramIconTest, EveryWindowCarriesTheIconAtEverySizeAndNamesTheDesktopEntry) {
  auto form = NewForm(nullptr, "Any window");
  const QIcon icon = form->Native()->windowIcon();
  for (const int size : kProgramIconSizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(icon.pixmap(size, size).width(), size);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
  }
  EXPECT_EQ(QGuiApplication::desktopFileName(), "pelorin");
}

// The notification area draws the picture that fits its place: square, as high as the place,
// from the pictures made for the sizes around it; a lone small picture is not blown up.
TEST_F(ProgramIconTest, TheTrayIconIsDrawnAtTheSizeOfItsPlace) {
  TrayIcon tray;
  tray.SetIconPicturesSource(ProgramIconPictures);
  EXPECT_EQ(tray.Icon().Width(), 256) << "the largest picture";
  struct Case {
    int width, height, size;
  };
  for (const Case c : {Case{16, 16, 16}, Case{22, 22, 22}, Case{26, 26, 26}, Case{33, 26, 26},
                       Case{36, 36, 36}, Case{48, 48, 48}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ExpectTheIconsShape(tray.PictureFor(c.width, c.height), c.size);
  }
  tray.SetIcon(ProgramIcon(24));
  EXPECT_EQ(tray.PictureFor(48, 48).Width(), 24);
  tray.SetIcon(Image());
  EXPECT_TRUE(tray.PictureFor(24, 24).IsNull());
  EXPECT_FALSE(tray.HasIcon());
}

}  // namespace
}  // namespace pelorin::gui
