// The program's named icons: the built-in record icons each have a picture of their own, also
// without a desktop icon theme.
#include "gui/drawing/named_icons.h"

#include <string>
#include <vector>

#include "gui/drawing/image_list.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

// Loads icons by name through LoadNamedIcon and LoadIconToList and checks the pixels, sizes and
// indexes that come back. PixelsOf flattens a picture row by row into one vector, so that two
// pictures can be compared with a plain vector comparison. An unknown name gives a null image from
// the one and -1 from the other.
class NamedIconsTest : public GuiTest {};

std::vector<uint32_t> PixelsOf(const gui::Image& image) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) pixels.push_back(image.Pixel(x, y));
  }
  return pixels;
}

TEST_F(NamedIconsTest, EveryRecordIconIsDrawnAndLooksUnlikeTheOthers) {
  const char* const names[] = {"pass16", "note16",      "keys16",   "Credit16",  "disk16",
                               "mail16", "briefcase16", "media16",  "connect16", "globe16",
                               "gear16", "books16",     "user16",   "users16",   "connect216",
                               "comp16", "net16",       "server16", "cab16",     "bin16"};
  std::vector<std::vector<uint32_t>> seen;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const gui::Image image = gui::LoadNamedIcon(name, 16);
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.Width(), 16);
    const std::vector<uint32_t> pixels = PixelsOf(image);
    bool drawn = false;
    // The top byte of a pixel is its alpha, so one pixel that is not fully transparent is enough.
    for (const uint32_t p : pixels) drawn = drawn || (p >> 24) != 0;
    EXPECT_TRUE(drawn) << "a blank picture";
    // Runs before this picture joins the list, otherwise it would be compared with itself.
    for (const auto& other : seen) EXPECT_NE(pixels, other) << "the same picture twice";
    seen.push_back(pixels);
  }
  EXPECT_TRUE(gui::LoadNamedIcon("no such icon", 16).IsNull());
}

TEST_F(NamedIconsTest, LoadIconToListAppendsAtTheListsSizeAndSkipsUnknownNames) {
  gui::ImageList list(24, 24);
  EXPECT_EQ(gui::LoadIconToList("Attach16", list), 0);
  EXPECT_EQ(gui::LoadIconToList("no such icon", list), -1);
  // The unknown name added nothing, so this picture follows directly at index 1.
  EXPECT_EQ(gui::LoadIconToList("bin16", list), 1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(1).Width(), 24);
}

}  // namespace
}  // namespace pelorin
