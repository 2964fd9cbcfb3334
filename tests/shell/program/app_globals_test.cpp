// The application's images: made with the globals, their pictures read on first use.
#include "shell/program/app_globals.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "gui/drawing/image_list.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

class AppGlobalsTest : public testing::OffscreenTest {
 protected:
  void TearDown() override {
    FreeAppImages();
    testing::OffscreenTest::TearDown();
  }
};

TEST_F(AppGlobalsTest, TheImagesExistOnlyBetweenMakeAndFree) {
  FreeAppImages();
  EXPECT_FALSE(GlobalsMade());
  EXPECT_THROW(AppImages(), std::logic_error);
  MakeAppImages();
  EXPECT_TRUE(GlobalsMade());
  EXPECT_EQ(AppImages().Count(), kBuiltInIconCount);
  FreeAppImages();
  EXPECT_FALSE(GlobalsMade());
  EXPECT_THROW(AppImages(), std::logic_error);
}

TEST_F(AppGlobalsTest, TheIndexesHoldBeforeAndAfterThePicturesAreRead) {
  MakeAppImages();
  // Known before the first use of the list.
  EXPECT_EQ(FirstRecordIconIndex(), kFirstRecordIconIndex);
  EXPECT_EQ(BuiltInIconCount(), kBuiltInIconCount);
  gui::ImageList& images = AppImages();
  EXPECT_EQ(images.Count(), BuiltInIconCount());
  EXPECT_EQ(images.Overlay(1), 6);  // the "disabled" mark
  EXPECT_EQ(images.Get(0).Width(), 16);
  EXPECT_EQ(&AppImages(), &images);
  // Made again, the list is read afresh.
  MakeAppImages();
  EXPECT_EQ(AppImages().Count(), kBuiltInIconCount);
}

}  // namespace
}  // namespace pelorin::shell
