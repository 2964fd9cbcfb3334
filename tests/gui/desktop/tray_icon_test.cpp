// The tray icon's picture given by a source is read only when it is first needed.
#include "gui/desktop/tray_icon.h"

#include <gtest/gtest.h>

#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

class TrayIconSourceTest : public testing::GuiTest {
 protected:
  void TearDown() override { TrayIcon::OverrideAvailable(std::nullopt); }
};

TEST_F(TrayIconSourceTest, ThePictureIsReadOnceWhenFirstNeeded) {
  TrayIcon tray;
  int reads = 0;
  EXPECT_FALSE(tray.HasIcon());
  tray.SetIconSource([&reads] {
    ++reads;
    return Image::Blank(32, 32);
  });
  // A hidden icon, a new tooltip: nothing needs the picture.
  tray.SetTooltip("Pelorin");
  tray.SetActive(false);
  EXPECT_TRUE(tray.HasIcon());
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(tray.Icon().Width(), 32);
  EXPECT_EQ(tray.Icon().Width(), 32);
  EXPECT_EQ(reads, 1);
}

TEST_F(TrayIconSourceTest, ShowingTheIconReadsItsPicture) {
  TrayIcon::OverrideAvailable(true);
  TrayIcon tray;
  int reads = 0;
  tray.SetIconSource([&reads] {
    ++reads;
    return Image::Blank(16, 16);
  });
  EXPECT_EQ(reads, 0);
  tray.SetActive(true);
  EXPECT_EQ(reads, 1);
  // A picture set later replaces the source's.
  tray.SetIcon(Image::Blank(24, 24));
  EXPECT_EQ(tray.Icon().Width(), 24);
  tray.SetActive(false);
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace pelorin::gui
