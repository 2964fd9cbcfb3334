// The program's small pictures on a screen scaled by 1.5: each fills its square of logical
// pixels, centred, instead of a shrunk copy in its corner; the "Files" page's command pictures
// are in colour (their greyed copies read as disabled beside them). The scaled screen needs an
// application of its own: the test runs itself again with QT_SCALE_FACTOR=1.5.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <string>

#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/drawing/named_icons.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

constexpr char kChildMark[] = "PELORIN_SCALED_ICONS_CHILD";

// The smallest rectangle holding every pixel that is not transparent.
QRect OpaqueBounds(const QImage& image) {
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The largest difference between the channels of an opaque pixel: 0 for grey.
int Saturation(const QImage& image) {
  int most = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) < 128) continue;
      const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
      const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
      most = std::max(most, hi - lo);
    }
  }
  return most;
}

void CheckPictures() {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 1.5) << "the screen is not scaled";
  for (const char* name :
       {"pass16", "keys16", "Attach16", "Decrypt16", "Properties16", "Delete16", "user16"}) {
    SCOPED_TRACE(name);
    const gui::Image picture = gui::LoadNamedIcon(name, 16);
    ASSERT_FALSE(picture.IsNull());
    const QImage& image = picture.Native();
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 1.0);
    const QRect opaque = OpaqueBounds(image);
    EXPECT_GE(std::max(opaque.width(), opaque.height()), 12) << "shrunk into a corner";
    // Centred: as much room on either side, give or take a pixel or two of the drawing.
    EXPECT_LE(std::abs(opaque.left() - (15 - opaque.right())), 3);
    EXPECT_LE(std::abs(opaque.top() - (15 - opaque.bottom())), 3);
  }
  for (const char* name : {"Attach16", "Decrypt16", "Properties16", "Delete16"}) {
    SCOPED_TRACE(name);
    EXPECT_GE(Saturation(gui::LoadNamedIcon(name, 16).Native()), 80) << "reads as greyed";
  }
  const gui::Image system = gui::LoadSystemIcon(gui::SystemIcon::kInformation, 16);
  EXPECT_EQ(system.Native().size(), QSize(16, 16));
  EXPECT_DOUBLE_EQ(system.Native().devicePixelRatio(), 1.0);
}

TEST(NamedIconsAtScaleTest, PicturesFillTheirSquareOnAScaledScreen) {
  if (::getenv(kChildMark) != nullptr) {
    CheckPictures();
    return;
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv(kChildMark, "1", 1);
    ::setenv("QT_SCALE_FACTOR", "1.5", 1);
    char filter[] = "--gtest_filter=NamedIconsAtScaleTest.*";
    char* const argv[] = {const_cast<char*>("/proc/self/exe"), filter, nullptr};
    ::execv("/proc/self/exe", argv);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the pictures on the scaled screen (see its output)";
}

}  // namespace
}  // namespace pelorin
