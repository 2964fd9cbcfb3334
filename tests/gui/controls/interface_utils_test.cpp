// The small tools of the user interface.
#include "gui/controls/interface_utils.h"

#include <algorithm>
#include <cstdint>

#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/tool_bar.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

// Checks the interface helpers for colours, disabled images, list selection, label height,
// read-only edits and toolbar widths against worked-out values. The colour test passes values
// only; the others build images or controls, let the helper change them and read the result back.
// The controls are raw pointers taken from a form that the test holds, so they are used only while
// it lives.
class InterfaceUtilsTest : public GuiTest {};

TEST_F(InterfaceUtilsTest, AdjustColorStepsDarkColoursFurther) {
  // White moves by the amount; black lightens in four times the step.
  EXPECT_EQ(AdjustColor(gui::Rgb(255, 255, 255), -16), gui::Rgb(239, 239, 239));
  // On each channel 16 + 4 * 16 = 80.
  EXPECT_EQ(AdjustColor(gui::Rgb(0, 0, 0), 16), gui::Rgb(80, 80, 80));
  // A step that would leave the range goes the other way.
  EXPECT_EQ(AdjustColor(gui::Rgb(250, 250, 250), 16), gui::Rgb(234, 234, 234));
  // The turned step stays plain: black ends at 16, not at the 80 that +16 gives it.
  EXPECT_EQ(AdjustColor(gui::Rgb(0, 0, 0), -16), gui::Rgb(16, 16, 16));
  // Blue counts half: a pure blue is dark.
  EXPECT_EQ(AdjustColor(gui::Rgb(0, 0, 200), 8), gui::Rgb(8, 8, 208));
}

TEST_F(InterfaceUtilsTest, MakeDisabledImageListGreysWhatIsNotBackground) {
  gui::ImageList source(4, 1);
  gui::Image image = gui::Image::Blank(4, 1, 0);  // transparent
  image.SetPixel(0, 0, 0xFFFF0000);               // red
  image.SetPixel(1, 0, 0xFF000000);               // black
  image.SetPixel(2, 0, 0xFFFFFFFF);               // white
  source.Add(image);
  gui::ImageList dest(4, 1);
  MakeDisabledImageList(source, dest);
  ASSERT_EQ(dest.Count(), 1);
  const gui::Image grey = dest.Get(0);
  const gui::Color face = gui::ResolveColor(gui::kColorBtnFace);
  // Brightness first, weighted 30, 59 and 11 percent, then less contrast and 32 more light, then
  // the mean with the button face. Red: 7650 / 100 = 76, plus 3060 / 250 = 12, plus 32 gives 120.
  // White: 255 - 30 + 32 = 257, which is why the cap at 255 is needed.
  auto expected = [&](int r, int g, int b) {
    int v = (11 * b + 59 * g + 30 * r) / 100;
    v = std::min(255, v + ((v - 127) * (-60)) / 250 + 32);
    return 0xFF000000u | (static_cast<uint32_t>((gui::RedOf(face) + v) / 2) << 16) |
           (static_cast<uint32_t>((gui::GreenOf(face) + v) / 2) << 8) |
           static_cast<uint32_t>((gui::BlueOf(face) + v) / 2);
  };
  EXPECT_EQ(grey.Pixel(0, 0), expected(255, 0, 0));
  EXPECT_EQ(grey.Pixel(1, 0), expected(0, 0, 0));
  EXPECT_EQ(grey.Pixel(2, 0), expected(255, 255, 255));
  EXPECT_EQ(grey.Pixel(3, 0) >> 24, 0u);  // the background is transparent
}

TEST_F(InterfaceUtilsTest, ListSelectionLabelGrowthAndReadOnlyEdits) {
  auto form = gui::NewForm(nullptr, "Utils");
  gui::ListBox* list = gui::NewListBox(*form);
  list->Add("a", 10);
  list->Add("b", 20);
  EXPECT_TRUE(SelectListItemByData(*list, 20));
  EXPECT_EQ(list->CurrentIndex(), 1);
  EXPECT_FALSE(SelectListItemByData(*list, 30));
  // A value that is not in the list also clears the earlier selection of "b".
  EXPECT_EQ(list->CurrentIndex(), -1);
  gui::ComboBox* combo = gui::NewComboBox(*form, false);
  combo->Add("x", 5);
  EXPECT_TRUE(SelectListItemByData(*combo, 5));
  EXPECT_EQ(combo->CurrentIndex(), 0);

  gui::Label* label = gui::NewWordWrapLabel(
      *form, "Please, enter password to open 'A database with a long name' database.");
  label->SetBounds(68, 20, 254, 14);
  const int grown = GrowLabelToText(*label, 0);
  EXPECT_GT(grown, 0);
  EXPECT_EQ(label->Height(), 14 + grown);
  // The label fits its text by now, so a second call adds nothing.
  EXPECT_EQ(GrowLabelToText(*label, 0), 0);

  gui::Edit* edit = gui::NewEdit(*form, "text");
  SetEditReadOnly(*edit, true, true);
  EXPECT_TRUE(edit->ReadOnly());
  SetEditReadOnly(*edit, false, true);
  EXPECT_FALSE(edit->ReadOnly());

  gui::ToolBar* bar = gui::NewToolBar(*form);
  bar->AddButton("Save", -1, "");
  bar->AddSeparator();
  bar->AddButton("Copy", -1, "", true);
  SetToolbarButtonWidth(*bar, 32);
  EXPECT_EQ(bar->ButtonWidth(0), 32);
  // The separator takes index 1, so the drop-down button is at 2; it comes out 16 wider than the
  // 32 asked for.
  EXPECT_EQ(bar->ButtonWidth(2), 48);
}

}  // namespace
}  // namespace pelorin
