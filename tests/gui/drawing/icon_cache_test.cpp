// The style's icons are looked up once: pictures stay the same from call to call, and a change
// of the application's style is seen at once.
#include "gui/drawing/icon_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>

#include "gui/drawing/command_images.h"
#include "gui/drawing/image.h"
#include "gui/support/gui_test_support.h"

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

// With the Fusion style a command's picture is read from the one file its size needs: the
// pixels are those the style's icon gives in every size the toolbars use (the test's desktop
// has no icon theme, so the style's pictures are the ones shown).
TEST_F(IconCacheTest, CommandPicturesAreTheStyleIconsPixels) {
  const QString previous = QApplication::style()->name();
  QApplication::setStyle(QStringLiteral("Fusion"));
  const struct {
    CommandImage image;
    QStyle::StandardPixmap fallback;
  } commands[] = {{CommandImage::kSave, QStyle::SP_DialogSaveButton},
                  {CommandImage::kNewFolder, QStyle::SP_FileDialogNewFolder},
                  {CommandImage::kNewRecord, QStyle::SP_FileIcon},
                  {CommandImage::kDelete, QStyle::SP_TrashIcon},
                  {CommandImage::kCopy, QStyle::SP_FileLinkIcon},
                  {CommandImage::kEdit, QStyle::SP_FileDialogDetailedView},
                  {CommandImage::kSearch, QStyle::SP_FileDialogContentsView},
                  {CommandImage::kPrint, QStyle::SP_DriveFDIcon},
                  {CommandImage::kPrintPreview, QStyle::SP_FileDialogInfoView},
                  {CommandImage::kClearClipboard, QStyle::SP_DialogResetButton}};
  for (const auto& command : commands) {
    for (const int size : {16, 24, 32}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(command.fallback) << " at " << size);
      const QIcon icon = QApplication::style()->standardIcon(command.fallback);
      const Image expected =
          Image::FromNative(icon.pixmap(size, size).toImage()).Scaled(size, size);
      EXPECT_TRUE(SamePixels(LoadCommandImage(command.image, size), expected));
    }
  }
  QApplication::setStyle(previous);
}

// A theme the desktop chose gives the command pictures; the bare fallback theme ("hicolor", the
// theme Qt reports when the desktop chose none) is not searched, even where it holds one.
TEST_F(IconCacheTest, CommandPicturesComeOnlyFromAThemeTheDesktopChose) {
  char pattern[] = "/tmp/pelorin-icons-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const QString root = QString::fromLatin1(pattern);
  for (const char* theme : {"chosen", "hicolor"}) {
    const QString folder = root + "/" + theme;
    ASSERT_TRUE(QDir().mkpath(folder + "/24x24/actions"));
    QFile index(folder + "/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=Test\nDirectories=24x24/actions\n\n"
        "[24x24/actions]\nSize=24\nType=Fixed\n");
    index.close();
    QImage marker(24, 24, QImage::Format_ARGB32);
    marker.fill(QColor::fromRgba(kMarker));
    ASSERT_TRUE(marker.save(folder + "/24x24/actions/document-save.png", "PNG"));
  }
  const QStringList previous_paths = QIcon::themeSearchPaths();
  const QString previous_theme = QIcon::themeName();
  QIcon::setThemeSearchPaths({root});
  QIcon::setThemeName(QStringLiteral("chosen"));
  const Image themed = LoadCommandImage(CommandImage::kSave, 24);
  QIcon::setThemeName(QStringLiteral("hicolor"));
  const Image bare = LoadCommandImage(CommandImage::kSave, 24);
  QIcon::setThemeSearchPaths(previous_paths);
  QIcon::setThemeName(previous_theme);
  QDir(root).removeRecursively();
  EXPECT_EQ(themed.Pixel(12, 12), kMarker);
  EXPECT_FALSE(bare.IsNull());
  EXPECT_NE(bare.Pixel(12, 12), kMarker);
  EXPECT_FALSE(detail::DesktopIconTheme(QString()));
}

}  // namespace
}  // namespace pelorin::gui
