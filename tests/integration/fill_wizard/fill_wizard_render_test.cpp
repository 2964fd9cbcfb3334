// Every page of the wizard and the overlay rendered to PNG files for a person to look at (with
// PELORIN_GUI_PNG_DIR set; QT_SCALE_FACTOR=1.5 renders them enlarged).
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/combo_box_dropped_down.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/drawing/render_with_popups.h"
#include "integration/fill_wizard/fill_wizard_fixture.h"
#include "integration/fill_wizard/page_picture_tint.h"

namespace pelorin {
namespace {

using namespace wizard_testing;

// A page of the browser: a white page with a blue title bar and two grey input boxes.
gui::Image BrowserPage(int width, int height) {
  gui::Image page = gui::Image::Blank(width, height, 0xFFFFFFFFu);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool bar = y < 12;
      // The boxes cover x 20 to 139 and y 20 to 39 and 50 to 69, each 120 by 20 pixels. They begin
      // below the bar, which ends with row 11, so no pixel gets both colours.
      const bool box = x >= 20 && x < 140 && ((y >= 20 && y < 40) || (y >= 50 && y < 70));
      if (bar) page.SetPixel(x, y, 0xFF2050C0u);
      if (box) page.SetPixel(x, y, 0xFFB0B0B0u);
    }
  }
  return page;
}

// The pages come in the order 1, 0, 1, 2, 3, since a match makes the wizard start on page 1. The
// checks in the callback do not stop it, so a wrong page is reported and the rendering goes on.
TEST_F(FillWizardTest, EveryPageAndTheOverlayRender) {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  // The variable may be unset, and building a std::string from a null pointer is undefined, so the
  // null check has to come first.
  const std::string suffix = scale != nullptr && std::string(scale) == "1.5" ? "_1_5x" : "_1x";
  auto home = NamedDatabase("Home");
  auto work = NamedDatabase("Work");
  TPwdFolder* web = AddFolder(*home, "Web");
  AddFolder(*home, "Banks");
  TPwdPassword* bank = AddRecord(*web, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
  AddRecord(*web, {{0, "Shop"}, {1, "me@example.org"}});
  // This stored form has the same address as the page below, which is what makes "Bank" a match.
  StoreForm(*bank, "https://bank.example/login", {{"login", 1}, {"pw", 8}});
  shell_.databases = {home.get(), work.get()};
  FillPage(form_, "https://bank.example/login", {{"login", "jdoe"}, {"pw", "s3cret", true}});
  form_.Window = 1;
  // 400 by 300 pixels, the size of the picture given to the wizard below.
  form_.ScreenRect = {100, 80, 500, 380};
  auto host = Prepared(false);
  FillWizard& wizard = host->Wizard();
  // The picture is replaced after Prepared and before Run, so the overlay has the drawn page to
  // show; TintPagePicture then changes it in place.
  wizard.Snapshot = BrowserPage(400, 300);
  TintPagePicture(wizard.Snapshot, gui::Rgb(240, 240, 240));
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    // The database with the match is chosen: the wizard starts on the matching records.
    EXPECT_EQ(wizard.CurrentPage, 1);
    Render(w.WizardForm(), "fill_wizard_page1" + suffix);
    gui::ClickButton(w.WizardForm(), "Back");
    EXPECT_EQ(wizard.CurrentPage, 0);
    Render(w.WizardForm(), "fill_wizard_page0" + suffix);
    gui::ClickButton(w.WizardForm(), "Next");
    EXPECT_EQ(wizard.CurrentPage, 1);
    gui::ClickButton(w.WizardForm(), "Update other existing record");
    gui::ClickButton(w.WizardForm(), "Next");
    EXPECT_EQ(wizard.CurrentPage, 2);
    EXPECT_EQ(w.RecordList().RowCount(), 2);
    Render(w.WizardForm(), "fill_wizard_page2" + suffix);
    gui::ClickButton(w.WizardForm(), "Next");
    EXPECT_EQ(wizard.CurrentPage, 3);
    Render(w.WizardForm(), "fill_wizard_page3" + suffix);
    Render(w.Overlay(), "fill_wizard_overlay" + suffix);
    gui::ClickButton(w.WizardForm(), "Cancel");
  });
  EXPECT_EQ(result, 2);
  DestroyFillWizardHost(host);
}

TEST_F(FillWizardTest, TheBindingsPageAndAnOpenListWithPreviewsRender) {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const std::string suffix = scale != nullptr && std::string(scale) == "1.5" ? "_1_5x" : "_1x";
  auto home = NamedDatabase("Home");
  // No form is stored with this record, so the wizard starts on page 2 although the address is the
  // same. The last value is long and has a line break, which puts a long single-line preview into
  // the list.
  AddRecord(*home, {{0, "Bank"},
                    {1, "jdoe"},
                    {2, "Current account 0042"},
                    {3, "https://bank.example/login"},
                    {8, "s3cret"},
                    {4, "Branch in the high street,\r\nopen on Saturdays until noon"}});
  shell_.databases = {home.get()};
  FillPage(form_, "https://bank.example/login", {{"login", ""}, {"pw", "", true}});
  form_.Window = 1;
  form_.ScreenRect = {100, 80, 600, 480};
  auto host = Prepared(true);
  FillWizard& wizard = host->Wizard();
  wizard.Snapshot = BrowserPage(500, 400);
  TintPagePicture(wizard.Snapshot, gui::Rgb(240, 240, 240));
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    ASSERT_EQ(wizard.CurrentPage, 2);
    gui::ClickButton(w.WizardForm(), "Next");
    ASSERT_EQ(wizard.CurrentPage, 3);
    Render(w.WizardForm(), "fill_wizard_fill_page3" + suffix);
    gui::ComboBox& combo = *wizard.FieldCombos().front().Combo;
    gui::DropDownCombo(combo);
    EXPECT_TRUE(gui::ComboBoxDroppedDown(combo));
    const char* dir = std::getenv("PELORIN_GUI_PNG_DIR");
    // An empty variable counts as unset and the picture goes to the fixture's root_; otherwise the
    // path would start at the root of the file system.
    const std::string path = (dir != nullptr && *dir != '\0' ? std::string(dir) : root_) +
                             "/fill_wizard_open_list" + suffix + ".png";
    // The list is a popup, so it has to stay open until the picture is written, and the rendering
    // has to take in popups besides the overlay itself.
    EXPECT_TRUE(gui::RenderWithPopupsToPng(w.Overlay(), path)) << path;
    gui::CloseComboDropDown(combo);
    gui::ClickButton(w.WizardForm(), "Cancel");
  });
  EXPECT_EQ(result, 2);
  DestroyFillWizardHost(host);
}

}  // namespace
}  // namespace pelorin
