// The custom icons of the open databases in the shared images: each database's run of images
// from its CustomIconBase, rebuilt (not appended again) by each load, and the image of a
// custom icon number only where one was loaded.
#include "shell/databases/custom_icons.h"

#include <gtest/gtest.h>

#include <memory>

#include "database/attachments/icon_list.h"
#include "database/file/pwd_base.h"
#include "gui/drawing/image_list.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/databases/database_discovery.h"
#include "shell/program/app_globals.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// Every stored icon reads as a green square.
class GreenIcons : public gui::EditorServices {
 public:
  gui::Image CustomIconImage(const std::string&) const override {
    return gui::Image::Blank(16, 16, 0xFF00FF00u);
  }
};

class CustomIconsTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    saved_ = gui::Services().editors;
    gui::Services().editors = &editors_;
    MakeAppImages();
  }
  void TearDown() override {
    DatabaseList().clear();
    FreeAppImages();
    gui::Services().editors = saved_;
    OffscreenTest::TearDown();
  }
  TPwdBase& Listed(int icons, bool open) {
    auto base = std::make_unique<TPwdBase>();
    if (open) base->SetPassword("database password");
    for (int i = 0; i < icons; ++i) base->Icons().Add("icon", "icon", nullptr);
    DatabaseList().push_back(std::move(base));
    return *DatabaseList().back();
  }

  GreenIcons editors_;
  gui::EditorServices* saved_ = nullptr;
};

TEST_F(CustomIconsTest, EachOpenDatabasesIconsFollowTheBuiltInOnesFromItsBase) {
  TPwdBase& first = Listed(2, true);
  TPwdBase& closed = Listed(0, false);
  TPwdBase& third = Listed(1, true);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    LoadCustomIcons();
    EXPECT_EQ(AppImages().Count(), kBuiltInIconCount + 3);
    EXPECT_EQ(first.CustomIconBase(), kBuiltInIconCount);
    EXPECT_EQ(closed.CustomIconBase(), kBuiltInIconCount + 2);
    EXPECT_EQ(third.CustomIconBase(), kBuiltInIconCount + 2);
  }
  EXPECT_EQ(AppImages().Get(kBuiltInIconCount + 1).Pixel(3, 3), 0xFF00FF00u);
  struct Case {
    const TPwdBase* database;
    int32_t icon;
    int image;
  };
  const Case cases[] = {
      {&first, 23, kBuiltInIconCount},
      {&first, 24, kBuiltInIconCount + 1},
      {&first, 25, -1},
      {&first, 22, kFirstRecordIconIndex + 21},  // the last built-in record icon
      {&third, 23, kBuiltInIconCount + 2},
      {&closed, 23, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    EXPECT_EQ(ItemIconImage(c.database, c.icon, -1), c.image);
  }
  // An icon deleted from a database leaves the shared images at the next load.
  first.Icons().Delete(0);
  LoadCustomIcons();
  EXPECT_EQ(AppImages().Count(), kBuiltInIconCount + 2);
  EXPECT_EQ(third.CustomIconBase(), kBuiltInIconCount + 1);
}

}  // namespace
}  // namespace pelorin::shell
