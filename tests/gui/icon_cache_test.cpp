// The style's icons are looked up once: pictures stay the same from call to call, and a change
// of the application's style is seen at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>

#include "gui/command_images.h"
#include "gui/image.h"
#include "gui_test_support.h"

namespace pelorin::gui {
namespace {

constexpr uint32_t kMarker = 0xFFFF0000;

// A style whose every standard icon is one solid colour.
class MarkerStyle : public QProxyStyle {
 public:
  MarkerStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
  QIcon standardIcon(StandardPixmap, const QStyleOption*, const QWidget*) const override {
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor::fromRgba(kMarker));
    return QIcon(pixmap);
  }
};

class IconCacheTest : public testing::GuiTest {};

bool SamePixels(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    }
  }
  return true;
}

TEST_F(IconCacheTest, RepeatedLookupsGiveTheSamePictures) {
  const Image folder = LoadSystemIcon(SystemIcon::kFolder, 16);
  ASSERT_FALSE(folder.IsNull());
  EXPECT_TRUE(SamePixels(folder, LoadSystemIcon(SystemIcon::kFolder, 16)));
  // Other sizes come from the same icon.
  EXPECT_EQ(LoadSystemIcon(SystemIcon::kFolder, 32).Width(), 32);
  const Image save = LoadCommandImage(CommandImage::kSave, 24);
  EXPECT_EQ(save.Width(), 24);
  EXPECT_TRUE(SamePixels(save, LoadCommandImage(CommandImage::kSave, 24)));
}

TEST_F(IconCacheTest, ANewStyleIsSeenAtOnce) {
  const QString previous = QApplication::style()->name();
  static_cast<void>(LoadSystemIcon(SystemIcon::kFile, 16));
  QApplication::setStyle(new MarkerStyle);
  const Image file = LoadSystemIcon(SystemIcon::kFile, 16);
  const Image error = LoadSystemIcon(SystemIcon::kError, 16);
  QApplication::setStyle(previous);
  EXPECT_EQ(file.Pixel(8, 8), kMarker);
  EXPECT_EQ(error.Pixel(8, 8), kMarker);
  EXPECT_NE(LoadSystemIcon(SystemIcon::kFile, 16).Pixel(8, 8), kMarker);
}

}  // namespace
}  // namespace pelorin::gui
