// Windows of other programs: where there are none (no id, or a platform without them, like the
// offscreen one of the tests), nothing is found and a form stays where it stands.
#include "gui/desktop/foreign_window.h"

#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class ForeignWindowTest : public GuiTest {};

TEST_F(ForeignWindowTest, WithoutSuchAWindowNothingIsFoundAndTheFormStays) {
  std::unique_ptr<gui::Form> form = gui::NewForm(nullptr, "Over a host");
  form->SetBounds(gui::Rect::FromBounds(40, 50, 200, 100));
  const gui::Rect before = form->Bounds();
  for (const uintptr_t window : {uintptr_t{0}, uintptr_t{0x7fffffff}}) {
    SCOPED_TRACE(window);
    EXPECT_FALSE(gui::ForeignWindowRect(window).has_value());
    EXPECT_EQ(gui::ForeignTopLevelWindow(window), 0u);
    EXPECT_FALSE(gui::PlaceOverForeignWindow(*form, window));
    EXPECT_EQ(form->Bounds(), before);
  }
}

}  // namespace
}  // namespace pelorin
