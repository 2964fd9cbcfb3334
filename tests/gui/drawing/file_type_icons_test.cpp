// The icons of file types.
#include "gui/drawing/file_type_icons.h"

#include <gtest/gtest.h>

#include "gui/drawing/image_list.h"
#include "gui/support/gui_test_support.h"
#include "platform/files/file_exists.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class FileTypeIconsTest : public GuiTest {};

TEST_F(FileTypeIconsTest, FileTypeIconsAreCachedPerExtension) {
  const int pdf = FileTypeIconIndex("/some/folder/Report.PDF", true);
  EXPECT_EQ(FileTypeIconIndex("other.pdf", true), pdf);
  EXPECT_GE(pdf, 0);
  EXPECT_LT(pdf, SystemSmallImages().Count());
  const int large = FileTypeIconIndex("x.pdf", false);
  EXPECT_LT(large, SystemLargeImages().Count());
  // Nothing is made in the temporary folder.
  EXPECT_FALSE(FileExists("/tmp/vornaktmp-Report.PDF"));
  FreeFileTypeIcons();
}

}  // namespace
}  // namespace pelorin
