// Interface font and scaling of dialogs, and their place on the screen.
#include "gui/dialogs/prepare_dialog.h"

#include <cstdlib>

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/image_grid.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/tab_control.h"
#include "gui/desktop/screen.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/dialogs/progress_window.h"
#include "gui/drawing/interface_font.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using gui::Rect;
using testing::GuiTest;

// Checks how PrepareDialog gives a form its font, scale, first focus and place on the screen. A
// test first sets the shared state behind InterfaceFontRunState, directly or through the settings
// file and ApplyInterfaceFont, then builds a form, prepares it and compares bounds and fonts. The
// order matters, because PrepareDialog works with the values it finds when called. That state
// outlives a test, so the fixture saves it beforehand and puts it back afterwards.
class PrepareDialogTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    saved_name_ = InterfaceFontRunState().UiFontName;
    saved_x_ = InterfaceFontRunState().UiScaleX;
    saved_y_ = InterfaceFontRunState().UiScaleY;
  }
  // Undoes SetUp in reverse: the saved values go back before the base fixture is torn down.
  void TearDown() override {
    InterfaceFontRunState().UiFontName = saved_name_;
    InterfaceFontRunState().UiScaleX = saved_x_;
    InterfaceFontRunState().UiScaleY = saved_y_;
    GuiTest::TearDown();
  }
  std::string saved_name_;
  double saved_x_ = 0, saved_y_ = 0;
};

TEST_F(PrepareDialogTest, WithoutScalingOnlyFontsChangeAndEditsSelectAllOnFocus) {
  InterfaceFontRunState().UiFontName = "DejaVu Sans";
  InterfaceFontRunState().UiScaleX = 1.0;
  InterfaceFontRunState().UiScaleY = 1.0;
  auto form = gui::NewForm(nullptr, "Unscaled");
  form->SetClientSize(300, 200);
  form->SetFont(gui::FontSpec{"MS Sans Serif", 14});
  gui::Edit* edit = gui::NewEdit(*form, "secret");
  edit->SetBounds(10, 10, 100, 21);
  gui::Edit* handled = gui::NewEdit(*form, "own");
  int own_handler = 0;
  // This edit has a handler before the form is prepared, so it shows whether PrepareDialog leaves
  // an existing one in place.
  handled->OnEnter = [&](gui::Control&) { ++own_handler; };
  gui::Label* bold = gui::NewLabel(*form, "Title");
  bold->SetFont(gui::FontSpec{"Serif", -19, true});
  bold->SetBounds(10, 40, 100, 24);

  PrepareDialog(*form, true);
  // A scale of 1.0 leaves sizes and positions as built.
  EXPECT_EQ(form->ClientSize(), (gui::Size{300, 200}));
  EXPECT_EQ(edit->Bounds(), Rect::FromBounds(10, 10, 100, 21));
  EXPECT_EQ(form->Font().name, "DejaVu Sans");
  EXPECT_EQ(form->Font().height, -11);
  // A named font of its own keeps its name.
  EXPECT_EQ(bold->Font().name, "Serif");
  EXPECT_TRUE(bold->Font().bold);
  // The test gave this edit no handler, so the one found here was added by PrepareDialog.
  EXPECT_TRUE(edit->HasFocusHandler());
  // Called directly, without moving the focus. The count of 1 proves that the edit's own handler
  // is still attached.
  handled->OnEnter(*handled);
  EXPECT_EQ(own_handler, 1);
}

// A dialog whose builder chose no first control gets its first field in tab order; tab rows
// and buttons are passed over; a choice of the builder, or of the form's first-show handler,
// stands.
TEST_F(PrepareDialogTest, TheFirstFieldHasTheFocusUnlessTheBuilderChoseAnother) {
  enum class Chooser { kNobody, kBuilder, kFirstShow };
  struct Case {
    const char* what;
    Chooser chooser;
    const char* expected;
  };
  for (const Case& c : {Case{"none chosen", Chooser::kNobody, "name"},
                        Case{"the builder chose", Chooser::kBuilder, "second"},
                        Case{"the first show chose", Chooser::kFirstShow, "second"}}) {
    // Adds the name of the case to any failure in this pass of the loop.
    SCOPED_TRACE(c.what);
    auto form = gui::NewForm(nullptr, "Focus");
    form->SetClientSize(300, 200);
    // The button and the tab control are created ahead of the fields, so the focus on "name" shows
    // that both were passed over.
    gui::NewButton(*form, "Help")->SetBounds(10, 10, 75, 23);
    gui::TabControl* pages = gui::NewTabControl(*form);
    pages->SetBounds(10, 40, 280, 150);
    gui::TabPage* page = pages->AddPage("General");
    gui::NewLabel(*page, "Name:");
    gui::Edit* name = gui::NewEdit(*page, "");
    name->SetName("name");
    gui::Edit* second = gui::NewEdit(*page, "");
    second->SetName("second");
    gui::TabPage* other = pages->AddPage("Other");
    gui::NewEdit(*other, "on a page not shown");
    // The builder's choice must be made before PrepareDialog, which picks a field only if there is
    // none yet.
    if (c.chooser == Chooser::kBuilder) form->SetActiveControl(second);
    PrepareDialog(*form, true);
    ASSERT_NE(form->ActiveControl(), nullptr);
    // In the first-show case the handler has not run yet, so "second" can be expected only after
    // Show.
    if (c.chooser != Chooser::kFirstShow) {
      EXPECT_EQ(form->ActiveControl()->Name(), c.expected);
    }
    if (c.chooser == Chooser::kFirstShow) {
      // Runs during Show, after PrepareDialog has already picked a field; the later choice must
      // win.
      form->OnShow = [&form, second](gui::Control&) { form->SetActiveControl(second); };
    }
    form->Show();
    // Checked again in all cases, because showing the form must not move the focus away from the
    // chosen field.
    ASSERT_NE(form->ActiveControl(), nullptr);
    EXPECT_EQ(form->ActiveControl()->Name(), c.expected);
  }
}

TEST_F(PrepareDialogTest, ScalingGrowsTheFormAroundItsCentreAndScalesTheControls) {
  InterfaceFontRunState().UiFontName = "";
  InterfaceFontRunState().UiScaleX = 1.25;
  InterfaceFontRunState().UiScaleY = 1.25;
  auto form = gui::NewForm(nullptr, "Scaled");
  form->SetBorderStyle(gui::BorderStyle::kDialog);
  form->SetClientSize(300, 200);
  form->SetFont(gui::FontSpec{"", 14});
  form->SetPosition(200, 150);
  // Kept to compare the centres, since the form has to grow evenly to all sides.
  const gui::Rect before = form->Bounds();
  gui::Button* ok = gui::NewButton(*form, "OK");
  ok->SetBounds(182, 125, 75, 23);
  gui::Panel* strip = gui::NewPanel(*form);
  strip->SetHeight(20);
  strip->SetAlign(gui::Align::kBottom);
  gui::Panel* frame = gui::NewPanel(*form, gui::PanelEdge::kLowered);
  frame->SetBounds(8, 4, 100, 60);
  // A control inside a panel, to show that scaling reaches nested controls and not only the form's
  // direct children.
  gui::Label* inside = gui::NewLabel(*frame, "Inside");
  inside->SetBounds(10, 10, 60, 14);
  gui::ListView* list = gui::NewListView(*form, gui::ListViewStyle::kReport, true, false);
  list->SetBounds(120, 4, 170, 60);
  list->AddColumn("Title", 100);

  PrepareDialog(*form, true);
  EXPECT_EQ(form->ClientSize(), (gui::Size{375, 250}));
  const gui::Rect after = form->Bounds();
  // The client width grows by 75, which cannot be halved in whole pixels, hence the tolerance of
  // 1.
  EXPECT_NEAR(after.Center().x, before.Center().x, 1);
  EXPECT_NEAR(after.Center().y, before.Center().y, 1);
  // Both edges scaled, each rounded: 182 x 1.25 = 227.5 -> 228, 257 x 1.25 = 321.25 -> 321.
  EXPECT_EQ(ok->Bounds(), (Rect{228, 156, 321, 185}));
  // Scaled relative to its own panel: 10 x 1.25 = 12.5 -> 13, right edge 70 x 1.25 = 87.5 -> 88,
  // bottom 24 x 1.25 = 30.
  EXPECT_EQ(inside->Bounds(), (Rect{13, 13, 88, 30}));
  // Column widths are scaled separately from the list's bounds: 100 x 1.25 = 125.
  EXPECT_EQ(list->ColumnWidth(0), 125);
  // The aligned strip keeps its height and still lies along the bottom of the bigger form.
  EXPECT_EQ(strip->Bounds(), (Rect{0, 230, 375, 250}));
  // The same starting height of 14 gives -11 without scaling, and 11 x 1.25 = 13.75 rounds to 14.
  EXPECT_EQ(form->Font().height, -14);
}

// An image grid lays out like a list but has no columns: scaled like any other control.
TEST_F(PrepareDialogTest, AnImageGridIsScaledWithoutColumns) {
  InterfaceFontRunState().UiFontName = "";
  InterfaceFontRunState().UiScaleX = 1.5;
  InterfaceFontRunState().UiScaleY = 1.5;
  auto form = gui::NewForm(nullptr, "Images");
  form->SetClientSize(200, 100);
  form->SetFont(gui::FontSpec{"", 14});
  gui::ImageGrid* grid = gui::NewImageGrid(*form, true);
  grid->SetBounds(8, 8, 100, 60);
  PrepareDialog(*form, true);
  // The edges 8, 8, 108 and 68 times 1.5 give 12, 12, 162 and 102.
  EXPECT_EQ(grid->Bounds(), (Rect{12, 12, 162, 102}));
}

TEST_F(PrepareDialogTest, ScalingFalseKeepsTheFormSizeButScalesItsControls) {
  InterfaceFontRunState().UiScaleX = 1.5;
  InterfaceFontRunState().UiScaleY = 1.5;
  auto form = gui::NewForm(nullptr, "Main");
  form->SetClientSize(574, 362);
  gui::Label* label = gui::NewLabel(*form, "Databases and folders:");
  label->SetBounds(14, 52, 100, 14);
  // With false, the form keeps its client size while its controls are still scaled, so the builder
  // must leave room for them.
  PrepareDialog(*form, false);
  EXPECT_EQ(form->ClientSize(), (gui::Size{574, 362}));
  // The edges 14, 52, 114 and 66 times 1.5 give 21, 78, 171 and 99.
  EXPECT_EQ(label->Bounds(), (Rect{21, 78, 171, 99}));
}

TEST_F(PrepareDialogTest, PlacementMovesToTheWorkingScreenAndClipsTheEdges) {
  // Two work areas side by side: the second starts where the first ends and is both narrower and
  // lower, so a moved dialog may no longer fit.
  const Rect left_screen{0, 0, 1920, 1040};
  const Rect right_screen{1920, 0, 3200, 984};
  // The dialog lies in the area "own" and is to be shown in "target".
  struct Case {
    const char* what;
    Rect dialog, own, target, expected;
  };
  // A move keeps the offset from the area's corner: 100 becomes 1920 + 100 = 2020. Edges outside
  // are then cut: 1600 + 1920 = 3520 becomes 3200. A left edge only 20 short of the far side goes
  // back to the near side, and a right edge only 20 past the near side goes to the far side, so no
  // sliver of a dialog remains.
  const Case cases[] = {
      {"moved to the second screen",
       {100, 100, 500, 400},
       left_screen,
       right_screen,
       {2020, 100, 2420, 400}},
      {"clipped to a smaller work area",
       {1000, 700, 1600, 1100},
       left_screen,
       right_screen,
       {2920, 700, 3200, 984}},
      {"a dialog left of the area",
       {-50, 10, 300, 200},
       left_screen,
       left_screen,
       {0, 10, 300, 200}},
      {"a left edge near the far side",
       {1900, 10, 2100, 200},
       left_screen,
       left_screen,
       {0, 10, 1920, 200}},
      {"a right edge close to the near side",
       {-500, 10, 20, 200},
       left_screen,
       left_screen,
       {0, 10, 1920, 200}},
      {"inside stays", {300, 300, 700, 600}, left_screen, left_screen, {300, 300, 700, 600}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceOnWorkArea(c.dialog, c.own, c.target), c.expected) << c.what;
  }
}

TEST_F(PrepareDialogTest, ADialogOpensOnTheScreenOfTheWindowInFront) {
  auto main = gui::NewForm(nullptr, "Main");
  main->SetClientSize(400, 300);
  main->SetPosition(50, 50);
  // The main window must be visible before the dialog is prepared, as it is the window in front
  // that decides the screen.
  main->Show();
  auto dialog = gui::NewForm(main.get(), "Dialog");
  dialog->SetClientSize(200, 100);
  // Starts beyond the top left corner, so the checks below hold only if PrepareDialog moves the
  // dialog.
  dialog->SetPosition(-300, -300);
  PrepareDialog(*dialog, true);
  const Rect area = gui::PrimaryWorkArea();
  EXPECT_GE(dialog->Bounds().left, area.left);
  EXPECT_GE(dialog->Bounds().top, area.top);
  main->Hide();
}

TEST_F(PrepareDialogTest, ADialogThatFitsIsMovedOntoTheWorkAreaWhole) {
  auto dialog = gui::NewForm(nullptr, "Dialog");
  dialog->SetClientSize(300, 200);
  dialog->SetPosition(-60, -45);
  const Rect before = dialog->Bounds();
  // With false, the scale in force cannot alter the form's size, so the sizes before and after are
  // comparable.
  PrepareDialog(*dialog, false);
  const Rect area = gui::PrimaryWorkArea();
  const Rect after = dialog->Bounds();
  // PlaceOnWorkArea alone cuts an edge that sticks out, as in its case that turns a width of 350
  // into 300. PrepareDialog must move a dialog that fits instead of shrinking it.
  EXPECT_EQ(after.Width(), before.Width());
  EXPECT_EQ(after.Height(), before.Height());
  EXPECT_GE(after.left, area.left);
  EXPECT_GE(after.top, area.top);
  EXPECT_LE(after.right, area.right);
  EXPECT_LE(after.bottom, area.bottom);
}

TEST_F(PrepareDialogTest, InterfaceFontComesFromTheSettingsAndAnInstalledFont) {
  WriteFile(program_ + "/pelorin.ini", "[Options]\nUiScaling=150\n");
  // The settings are dropped between writing the file and applying the font, so that the new
  // contents are read.
  FreeAppSettings();
  ApplyInterfaceFont();
  EXPECT_DOUBLE_EQ(InterfaceFontRunState().UiScaleY, 1.5);
  // The horizontal scale also depends on the font found, so the test sets only a lower limit for
  // it.
  EXPECT_GE(InterfaceFontRunState().UiScaleX, InterfaceFontRunState().UiScaleY);
  QtFontMetricsProvider fonts;
  // The settings name no font here, so the one chosen must at least exist on this machine.
  EXPECT_TRUE(fonts.FontExists(InterfaceFontRunState().UiFontName))
      << InterfaceFontRunState().UiFontName;
  EXPECT_EQ(fonts.ScreenDpi(), 96);

  WriteFile(program_ + "/pelorin.ini", "[Options]\nUiScaling=0\nUiFont=DejaVu Serif\n");
  FreeAppSettings();
  ApplyInterfaceFont();
  // A setting of 0 means no scaling, not a scale of zero.
  EXPECT_DOUBLE_EQ(InterfaceFontRunState().UiScaleY, 1.0);
  EXPECT_EQ(InterfaceFontRunState().UiFontName, "DejaVu Serif");
  // The horizontal scale differs between machines and is not checked here, so it is printed for
  // the log.
  std::printf("interface font %s, scale %.3f x %.3f\n", InterfaceFontRunState().UiFontName.c_str(),
              InterfaceFontRunState().UiScaleX, InterfaceFontRunState().UiScaleY);
}

// The dialogs of this layer with the interface font of this machine and a scaling of 125 %:
// nothing is cut off or overlaps.
TEST_F(PrepareDialogTest, TheDialogsKeepTheirLayoutWithTheInterfaceFontAndScaling) {
  WriteFile(program_ + "/pelorin.ini", "[Options]\nUiScaling=125\n");
  FreeAppSettings();
  ApplyInterfaceFont();
  auto progress = NewProgressWindow(nullptr);
  progress->StatusLabel->SetText("Extracting files: Scan of the passport.pdf");
  // The progress window is not modal and can be shown and checked directly; the message box below
  // needs a queued answer.
  progress->Form->Show();
  for (const std::string& problem : gui::FindLayoutProblems(*progress->Form)) {
    ADD_FAILURE() << "progress window: " << problem;
  }
  Render(*progress->Form, "progress_window_scaled");
  progress->Form->Hide();
  gui::QueueModalAnswer([this](gui::Form& f) {
    for (const std::string& problem : gui::FindLayoutProblems(f)) {
      ADD_FAILURE() << "message box: " << problem;
    }
    Render(f, "msgbox_interface_font");
    f.SetModalResult(IDYES);
  });
  // The default mark is on No, but the callback ends the box with IDYES, so the result must be
  // Yes.
  EXPECT_EQ(
      MsgBoxEx("You are about to delete folder 'Mail', but it is not empty.\r\rDo you want to "
               "delete this folder and all it's content ?",
               "", "", {"Yes", IDYES, "No", IDNO | kMsgBoxDefaultMark}, MB_ICONQUESTION, 0,
               "Do not ask again"),
      IDYES);
  // The message box keeps its own scale, which TearDown does not restore, so it is reset here.
  SetMsgBoxInterface("", 1.0, 1.0);
}

}  // namespace
}  // namespace pelorin
