// The overlay's open drop-down lists (item height, preview column, width) and the wizard
// window's size and place as the user changes them from page to page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/combo_box_dropped_down.h"
#include "gui/controls/combo_box_item_columns.h"
#include "gui/controls/list_view.h"
#include "gui/forms/form.h"
#include "integration/fill_wizard/drop_down_layout.h"
#include "integration/fill_wizard/fill_wizard_fixture.h"
#include "platform/settings/interface_font.h"

namespace pelorin {
namespace {

using namespace wizard_testing;

// Texts measured as 7 pixels a character.
int SevenPerCharacter(const std::string& text) { return static_cast<int>(text.size()) * 7; }

// MeasureDropDown gets its text measure as a function, so at 7 pixels a character each expected
// number can be worked out by hand, whatever font is installed. The second column is where the
// previews begin; the width includes the margins.
TEST(FillWizardDropDownLayoutTest, ColumnsAndWidthFollowTheLongestTexts) {
  const std::vector<FieldChoice> fields = {
      {1, "User name", "jdoe", false}, {8, "Password", "******", true}, {3, "URL", "", false}};
  struct Case {
    const char* what;
    std::string first_item;
    std::vector<FieldChoice> choices;
    bool fill_mode;
    DropDownLayout expected;
  };
  const std::string long_name(30, 'n');
  // The names take 30 * 7 = 210 pixels and the previews 50 * 7 = 350, so 8 + 210 + 8 + 350 + 8 =
  // 584 passes the limit and the width becomes 500. The second column stays at 226: the cut takes
  // space from the preview, not from the name.
  const std::string long_value(50, 'v');
  const Case cases[] = {
      // 8 + "User name" 63 + 8 + "******" 42 + 8
      {"filling: names, a gap, previews, margins", "< Do not fill >", fields, true, {79, 129}},
      // 8 + "< Ignore field >" 112 + 8: the first item is longer than every name
      {"storing: names only, the first item counts", "< Ignore field >", fields, false, {0, 128}},
      {"no fields: the first item alone", "< Do not fill >", {}, true, {0, 121}},
      {"a long name and preview are cut at 500",
       "< Do not fill >",
       {{1, long_name, long_value, false}},
       true,
       {8 + 210 + 8, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first item competes with the whole row, not with the name column. In the first case its
    // 15 characters need 8 + 105 + 8 = 121, less than the 129 of names and previews, so the row
    // decides.
    const DropDownLayout layout =
        MeasureDropDown(c.first_item, c.choices, c.fill_mode, SevenPerCharacter);
    EXPECT_EQ(layout.second_column, c.expected.second_column);
    EXPECT_EQ(layout.width, c.expected.width);
  }
  // The height is 16 pixels times the scale. A scale of 0 counts as 1.0; a plain product would
  // give items without any height.
  EXPECT_EQ(DropDownItemHeight(1.0), 16);
  EXPECT_EQ(DropDownItemHeight(1.5), 24);
  EXPECT_EQ(DropDownItemHeight(0), 16);  // before the interface scale is known
}

// The interface scale is shared by the whole process, so a test that changes it must put it back,
// or later tests would lay out their windows at the wrong size. The fixture notes both scales when
// it is constructed and restores them in TearDown.
class FillWizardLayoutTest : public FillWizardTest {
 protected:
  void TearDown() override {
    InterfaceFontRunState().UiScaleX = saved_x_;
    InterfaceFontRunState().UiScaleY = saved_y_;
    FillWizardTest::TearDown();
  }
  void SetScale(double scale) {
    InterfaceFontRunState().UiScaleX = scale;
    InterfaceFontRunState().UiScaleY = scale;
  }

 private:
  double saved_x_ = InterfaceFontRunState().UiScaleX;
  double saved_y_ = InterfaceFontRunState().UiScaleY;
};

TEST_F(FillWizardLayoutTest, OpenListsHaveScaledItemsAPreviewColumnAndTheirWidth) {
  auto db = NamedDatabase("Home");
  // The line break in the last value matters: a preview is a single line, so it must turn up in
  // the list as "first line second line", with one space for the two characters \r\n.
  AddRecord(*db, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}, {4, "first line\r\nsecond line"}});
  shell_.databases = {db.get()};
  FillPage(form_, "https://bank.example/", {{"login", ""}, {"pw", "", true}});
  struct Case {
    double scale;
    bool fill_mode;
  };
  for (const Case c : {Case{1.0, true}, Case{1.5, true}, Case{1.0, false}, Case{1.5, false}}) {
    SCOPED_TRACE(std::string(c.fill_mode ? "filling" : "storing") + " at " +
                 std::to_string(c.scale));
    SetScale(c.scale);
    auto host = Prepared(c.fill_mode);
    FillWizard& wizard = host->Wizard();
    const int result = Run(wizard, [&](FillWizardWindow& w) {
      ASSERT_EQ(wizard.CurrentPage, 2);
      // When storing, the wizard proposes a new record and hides the record list; this choice
      // brings the list up. When filling there is no such choice to make.
      if (!c.fill_mode) {
        EXPECT_TRUE(gui::ClickButton(w.WizardForm(), "Update existing record"));
      }
      ASSERT_EQ(w.RecordList().RowCount(), 1);
      EXPECT_TRUE(gui::ClickButton(w.WizardForm(), "Next"));
      ASSERT_EQ(wizard.CurrentPage, 3);
      gui::ComboBox& combo = *wizard.FieldCombos().front().Combo;
      ASSERT_GT(combo.Count(), 3);
      const int height = c.scale == 1.0 ? 16 : 24;
      for (int i = 0; i < combo.Count(); ++i) EXPECT_EQ(gui::ComboItemHeight(combo, i), height);
      // What the request code reads stays "name: preview" when filling.
      const int notes =
          combo.IndexOf(c.fill_mode ? "Description: first line second line" : "Description");
      EXPECT_GT(notes, 0);
      // Wide enough for the longest name, a gap and the longest preview, with margins.
      int names = 0;
      int previews = 0;
      for (int i = 1; i < combo.Count(); ++i) {
        const std::string text = combo.ItemText(i);
        // Without a colon, npos serves twice: substr(0, npos) is the whole text, which is then the
        // name, and no preview is measured. That is how the storing cases are handled.
        const size_t colon = c.fill_mode ? text.find(": ") : std::string::npos;
        names = std::max(names, combo.TextExtent(text.substr(0, colon)).width);
        if (colon != std::string::npos) {
          previews = std::max(previews, combo.TextExtent(text.substr(colon + 2)).width);
        }
      }
      // With names up to 60 and previews up to 100 pixels the row takes 168 and the list 184. The
      // gap, the margins and the limit of 500 are the same at both scales.
      const int fields = c.fill_mode ? names + 8 + previews : names;
      const int expected =
          std::min(500, 8 + std::max(fields, combo.TextExtent(combo.ItemText(0)).width) + 8);
      // The list must be open while its rectangle is read. It is never narrower than its combo
      // box, so short texts give the combo box's width.
      gui::DropDownCombo(combo);
      EXPECT_TRUE(gui::ComboBoxDroppedDown(combo));
      EXPECT_EQ(gui::ComboDropDownRect(combo).Width(), std::max(expected, combo.Width()));
      gui::CloseComboDropDown(combo);
      EXPECT_TRUE(gui::ClickButton(w.WizardForm(), "Cancel"));
    });
    // Run returns 2 when the wizard was cancelled and 1 after "Done".
    EXPECT_EQ(result, 2);
    DestroyFillWizardHost(host);
  }
}

// Two databases without a match: the wizard starts on the database page; one record in the
// first database to fill from.
class FillWizardWindowPlaceTest : public FillWizardLayoutTest {
 protected:
  void SetUp() override {
    FillWizardLayoutTest::SetUp();
    AddRecord(*home_, {{0, "Bank"}, {1, "jdoe"}});
    shell_.databases = {home_.get(), work_.get()};
    FillPage(form_, "https://bank.example/", {{"login", ""}});
    form_.Window = 1;
    form_.ScreenRect = {0, 0, 400, 300};
  }
  // The wizard's reaction to the new bounds may still wait in the queue; processing the messages
  // settles the corrected size and the stored rectangles before a test reads them.
  static void MoveAsTheUser(gui::Form& form, const gui::Rect& bounds) {
    form.SetBounds(bounds);
    App().ProcessMessages();
  }
  std::unique_ptr<TPwdBase> home_ = NamedDatabase("Home");
  std::unique_ptr<TPwdBase> work_ = NamedDatabase("Work");
};

// The wizard keeps two places: NormalRect for pages 0 to 2 and BindingsRect for page 3. Moving the
// window once in each and walking back and forth shows a move saved under the wrong page, or a
// page change mistaken for a move.
TEST_F(FillWizardWindowPlaceTest, EachPageComesBackWhereTheUserLeftIt) {
  auto host = Prepared(true);
  FillWizard& wizard = host->Wizard();
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    gui::Form& window = w.WizardForm();
    ASSERT_EQ(wizard.CurrentPage, 0);
    const gui::Rect moved{40, 320, 40 + 560, 320 + 330};
    MoveAsTheUser(window, moved);
    EXPECT_EQ(wizard.NormalRect, moved);
    // This goes from page 0 straight to page 2: no stored form matches, so the page of matching
    // records is passed over.
    EXPECT_TRUE(gui::ClickButton(window, "Next"));
    ASSERT_EQ(wizard.CurrentPage, 2);
    EXPECT_EQ(window.Bounds(), moved);  // pages 0 to 2 share the place
    EXPECT_TRUE(gui::ClickButton(window, "Next"));
    ASSERT_EQ(wizard.CurrentPage, 3);
    // A copy, since the next move changes BindingsRect itself. The new rectangle keeps the old
    // height because this page does not let the user change it.
    const gui::Rect bindings = wizard.BindingsRect;
    EXPECT_EQ(window.Bounds(), bindings);
    // Moved and widened on the bindings page.
    const gui::Rect moved3{300, 400, 300 + bindings.Width() + 50, 400 + bindings.Height()};
    MoveAsTheUser(window, moved3);
    EXPECT_EQ(wizard.BindingsRect, moved3);
    EXPECT_TRUE(gui::ClickButton(window, "Back"));
    ASSERT_EQ(wizard.CurrentPage, 2);
    EXPECT_EQ(window.Bounds(), moved);
    EXPECT_TRUE(gui::ClickButton(window, "Back"));
    ASSERT_EQ(wizard.CurrentPage, 0);
    EXPECT_EQ(window.Bounds(), moved);
    EXPECT_TRUE(gui::ClickButton(window, "Next"));
    EXPECT_TRUE(gui::ClickButton(window, "Next"));
    ASSERT_EQ(wizard.CurrentPage, 3);
    EXPECT_EQ(window.Bounds(), moved3);
    EXPECT_EQ(wizard.NormalRect, moved);  // the page changes themselves moved nothing
    EXPECT_TRUE(gui::ClickButton(window, "Cancel"));
  });
  EXPECT_EQ(result, 2);
  DestroyFillWizardHost(host);
}

// The bindings page fixes the window's height and leaves the width to the user. The limits have to
// change with the page: if the fixed height outlived page 3, the window could not grow again after
// "Back".
TEST_F(FillWizardWindowPlaceTest, TheBindingsPageKeepsItsHeight) {
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    SetScale(scale);
    auto host = Prepared(true);
    FillWizard& wizard = host->Wizard();
    const int result = Run(wizard, [&](FillWizardWindow& w) {
      gui::Form& window = w.WizardForm();
      EXPECT_TRUE(gui::ClickButton(window, "Next"));
      EXPECT_TRUE(gui::ClickButton(window, "Next"));
      ASSERT_EQ(wizard.CurrentPage, 3);
      const gui::Rect bindings = window.Bounds();
      // The page is as wide as 300 pixels at the scale plus its margins.
      EXPECT_GE(window.ClientSize().width, static_cast<int>(300 * scale));
      // Taller and lower both give the same height; the width follows, but not below 300.
      for (const int dy : {120, -40}) {
        SCOPED_TRACE(dy);
        // Each round starts from the first rectangle, so the 30 pixels do not add up. The last two
        // numbers of FromBounds are a width and a height, unlike those in the braces of a Rect.
        MoveAsTheUser(window, gui::Rect::FromBounds(bindings.left, bindings.top,
                                                    bindings.Width() + 30, bindings.Height() + dy));
        EXPECT_EQ(window.Height(), bindings.Height());
        EXPECT_EQ(window.Width(), bindings.Width() + 30);
      }
      MoveAsTheUser(window, gui::Rect::FromBounds(bindings.left, bindings.top, 100, 100));
      EXPECT_EQ(window.ClientSize().width, 300);
      EXPECT_EQ(window.Height(), bindings.Height());
      // Back on the other pages the height is free again, down to the bindings page's.
      EXPECT_TRUE(gui::ClickButton(window, "Back"));
      ASSERT_EQ(wizard.CurrentPage, 2);
      const gui::Rect normal = window.Bounds();
      MoveAsTheUser(window, gui::Rect::FromBounds(normal.left, normal.top, normal.Width(),
                                                  normal.Height() + 70));
      EXPECT_EQ(window.Height(), normal.Height() + 70);
      // A height of 20 ends at the bindings page's height, which is a lower limit here and not a
      // fixed value, as the 70 extra pixels above have shown.
      MoveAsTheUser(window, gui::Rect::FromBounds(normal.left, normal.top, 100, 20));
      EXPECT_EQ(window.ClientSize().width, 300);
      EXPECT_EQ(window.Height(), bindings.Height());
      EXPECT_TRUE(gui::ClickButton(window, "Cancel"));
    });
    EXPECT_EQ(result, 2);
    DestroyFillWizardHost(host);
  }
}

// What the wizard window's layout makes of the interface scale: the sizes built from constants
// at 1.5 are 1.5 times those at 1.0 (give or take the rounding), and the font is the interface
// font at the scale.
TEST_F(FillWizardWindowPlaceTest, ControlsTakeTheInterfaceFontAndScale) {
  // TearDown restores only the scales, so the font name is put back by hand after the loop. A
  // failed assertion in the callback leaves just the callback, so that line is still reached.
  const std::string saved_font = InterfaceFontRunState().UiFontName;
  InterfaceFontRunState().UiFontName = "DejaVu Sans";
  struct Measured {
    gui::Rect next;          // in the button row
    gui::Rect cancel;        //
    int button_row = 0;      // the row's height
    int tree_left = 0;       // page 0: the database tree inside the page's margin
    int tree_top = 0;        // page 2: the folder tree below the prompt
    int check_height = 0;    // page 2: "Update existing record"
    int list_gap = 0;        // page 2: from the page's bottom to the record list's
    int bindings_check = 0;  // page 3: "Save field bindings"
    int bindings_width = 0;  // page 3: the window's width
    gui::FontSpec font;
    gui::FontSpec button_font;
  };
  const double scales[] = {1.0, 1.5};
  Measured measured[2];
  for (int i = 0; i < 2; ++i) {
    const double scale = scales[i];
    SCOPED_TRACE(scale);
    SetScale(scale);
    const std::string suffix = scale == 1.0 ? "_1x" : "_1_5x";
    Measured& m = measured[i];
    auto host = Prepared(true);
    FillWizard& wizard = host->Wizard();
    const int result = Run(wizard, [&](FillWizardWindow& w) {
      gui::Form& window = w.WizardForm();
      ASSERT_EQ(wizard.CurrentPage, 0);
      Render(window, "fill_wizard_scaled_page0" + suffix);
      m.next = w.NextButton().Bounds();
      m.cancel = w.CancelButton().Bounds();
      m.button_row = w.NextButton().Parent()->Height();
      m.tree_left = w.DatabaseTree().Bounds().left;
      m.font = window.Font();
      m.button_font = w.NextButton().Font();
      EXPECT_TRUE(gui::ClickButton(window, "Next"));
      ASSERT_EQ(wizard.CurrentPage, 2);
      const gui::Control& page = w.Page(2);
      // Gaps are measured between edges, so the height of the prompt's text, which need not grow
      // by exactly one half, stays out of the result.
      m.tree_top = w.FolderTree().Bounds().top - w.Prompt(2).Bounds().bottom;
      m.check_height = w.UpdateExisting().Height();
      m.list_gap = page.ClientSize().height - w.RecordList().Bounds().bottom;
      EXPECT_TRUE(gui::ClickButton(window, "Next"));
      ASSERT_EQ(wizard.CurrentPage, 3);
      Render(window, "fill_wizard_scaled_page3" + suffix);
      m.bindings_check = w.SaveBindings().Height();
      m.bindings_width = window.Width();
      EXPECT_TRUE(gui::ClickButton(window, "Cancel"));
    });
    EXPECT_EQ(result, 2);
    DestroyFillWizardHost(host);
  }
  InterfaceFontRunState().UiFontName = saved_font;
  const Measured& one = measured[0];
  const Measured& big = measured[1];
  // One pixel of tolerance takes in rounding either way: 75 becomes 112.5, so both 112 and 113
  // pass, and 41 becomes 61.5, so 61 and 62 do.
  const auto expect_half_again = [](int at_one, int at_big, const char* what) {
    EXPECT_NEAR(at_big, at_one * 1.5, 1.0) << what << ": " << at_one << " at 1.0";
  };
  // Two fixed sizes anchor the comparison; ratios alone would also hold if both layouts were wrong
  // by the same factor.
  EXPECT_EQ(one.next.Width(), 75);
  EXPECT_EQ(one.button_row, 41);
  expect_half_again(one.next.Width(), big.next.Width(), "button width");
  expect_half_again(one.next.Height(), big.next.Height(), "button height");
  expect_half_again(one.next.top, big.next.top, "button top");
  expect_half_again(one.cancel.left - one.next.right, big.cancel.left - big.next.right,
                    "gap between the buttons");
  expect_half_again(one.button_row, big.button_row, "button row");
  expect_half_again(one.tree_left, big.tree_left, "page margin");
  expect_half_again(one.tree_top, big.tree_top, "space under the prompt");
  expect_half_again(one.check_height, big.check_height, "check box on the record page");
  expect_half_again(one.list_gap, big.list_gap, "margin under the record list");
  expect_half_again(one.bindings_check, big.bindings_check, "check box on the bindings page");
  expect_half_again(one.bindings_width, big.bindings_width, "bindings page width");
  for (const Measured* m : {&one, &big}) {
    EXPECT_EQ(m->font.name, "DejaVu Sans");
    EXPECT_EQ(m->button_font, m->font);
  }
  // 11 times 1.5 is 16.5, which is rounded away from zero to 17; the sign stays negative at both
  // scales.
  EXPECT_EQ(one.font.height, -11);
  EXPECT_EQ(big.font.height, -17);
}

}  // namespace
}  // namespace pelorin
