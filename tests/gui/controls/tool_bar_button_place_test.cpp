// Where a toolbar button's drop-down menu opens: below the button's left edge.
#include "gui/controls/tool_bar_button_place.h"

#include "gui/controls/tool_bar.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/popup_menu.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

TEST_F(GuiTest, ToolBarButtonLowerLeftIsBelowTheButtonsLeftEdge) {
  std::unique_ptr<gui::Form> form = gui::NewForm(nullptr, "toolbar");
  form->SetClientSize(400, 200);
  gui::ToolBar* bar = gui::NewToolBar(*form);
  bar->SetAlign(gui::Align::kTop);
  bar->AddButton("First", -1, "");
  bar->AddSeparator();
  bar->AddButton("Drop", -1, "", true);
  form->Show();
  const gui::Point bottom_left = gui::ClientToScreen(*bar, {0, bar->Height()});
  const gui::Point first = gui::ToolBarButtonLowerLeft(*bar, 0);
  const gui::Point drop = gui::ToolBarButtonLowerLeft(*bar, 2);
  EXPECT_GT(drop.x, first.x);
  EXPECT_LE(first.y, bottom_left.y);
  EXPECT_GT(first.y, bottom_left.y - bar->Height());
  // A button that is not there: the toolbar's corner.
  EXPECT_EQ(gui::ToolBarButtonLowerLeft(*bar, 99), bottom_left);
}

}  // namespace
}  // namespace pelorin
