// The main window's start and end: the layout stored at the end comes back at the next start
// (bounds, splitters, description preview, button size), a stored tree wider than the window
// is halved, the settings are applied between the layout and the start state, a minimised
// start, and what the end drops before it stores the layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/controls/gradient_panel.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/desktop/tray_icon.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/menu.h"
#include "platform/settings/interface_font.h"
#include "platform/settings/settings_store.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_init.h"
#include "shell/mainwindow/main_form_seams.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// Each test puts values into the settings or changes a window, makes a TMainForm through Start and
// ends it through End, so that what one window stores is read by the next. SetUp empties the
// handler table and enters the pair that takes up and stores the layout; a test that needs further
// handlers enters them before Start. Handlers, window seams and settings are global and reach the
// window behind the test's back. TearDown therefore destroys the window while handlers and seams
// are still set, and puts those back afterwards.
class MainFormLayoutTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    Handlers() = MainFormHandlers{};
    Handlers().InitMainForm = InitMainForm;
    Handlers().SaveMainFormLayout = SaveMainFormLayout;
    seams_saved_ = WindowSeams();
  }
  void TearDown() override {
    applet_.reset();
    WindowSeams() = seams_saved_;
    Handlers() = MainFormHandlers{};
    OffscreenTest::TearDown();
  }
  // Assigning to applet_ makes the new applet before the old one is destroyed, so a test with a
  // window already open calls End first. The reference holds until the applet goes.
  TMainForm& Start() {
    applet_ = std::make_unique<TApplet>();
    return *NewMainForm(*applet_);
  }
  void End() { applet_.reset(); }
  // A key that was never written reads as -1, which no expected value here equals, so a missing
  // entry cannot pass for a stored 0.
  static int32_t Stored(const std::string& key) {
    return AppSettings().ReadInteger("MainWindow", key, -1);
  }

  std::unique_ptr<TApplet> applet_;
  MainFormSeams seams_saved_;
};

TEST_F(MainFormLayoutTest, TheStoredLayoutComesBackAtTheNextStart) {
  TMainForm& first = Start();
  first.Ui().Form->SetBounds(gui::Rect::FromBounds(40, 50, 640, 480));
  first.Ui().TreePanel->SetWidth(222);
  first.Ui().DescriptionPanel->SetHeight(123);
  first.Ui().actDescriptionPreview->SetChecked(true);
  // Set in the state and not through an action: the second start has to derive the check marks of
  // both button-size actions from the stored number.
  first.State().ToolbarImages = 1;
  End();
  EXPECT_EQ(Stored("Splitter"), 222);
  EXPECT_EQ(Stored("HSplitter"), 123);
  EXPECT_EQ(Stored("DescrPreview"), 1);
  EXPECT_EQ(Stored("ToolbarImages"), 1);
  EXPECT_EQ(Stored("Width"), 640);

  // A new window on a new applet, so these values can come from the settings alone; `first` refers
  // to a destroyed window by now.
  TMainForm& second = Start();
  EXPECT_EQ(second.Ui().Form->Bounds().Width(), 640);
  EXPECT_EQ(second.Ui().Form->Bounds().Height(), 480);
  EXPECT_EQ(second.Ui().TreePanel->Width(), 222);
  EXPECT_EQ(second.Ui().DescriptionPanel->Height(), 123);
  EXPECT_TRUE(second.Ui().actDescriptionPreview->Checked());
  EXPECT_EQ(second.State().ToolbarImages, 1);
  EXPECT_TRUE(second.Ui().actLargeButtons->Checked());
  EXPECT_FALSE(second.Ui().actSmallButtons->Checked());
  EXPECT_EQ(second.State().WindowState, 0);
}

TEST_F(MainFormLayoutTest, AStoredTreeWiderThanTheWindowTakesHalfItsWidth) {
  AppSettings().WriteInteger("MainWindow", "Splitter", 9999);
  TMainForm& mf = Start();
  // Taken from the live client width with integer division: a width of 574 gives 287.
  EXPECT_EQ(mf.Ui().TreePanel->Width(), mf.Ui().Form->ClientSize().width / 2);
  // Just inside the limit it stays.
  End();
  // Written after End, because the closing window stores its own halved width under the same key
  // and would overwrite the 544 meant for the next start.
  AppSettings().WriteInteger("MainWindow", "Splitter", 574 - 30);
  EXPECT_EQ(Start().Ui().TreePanel->Width(), 574 - 30);
}

// The start-up panel at the window sizes a user meets (the first start, the smallest window, a
// larger one, a maximised one) in the interface font's width (here 1.18 times the layouts'):
// its frame lies on the right side, every text of it lies on the panel and none covers
// another, and at the first start the title takes two lines, not three.
TEST_F(MainFormLayoutTest, TheStartupPanelFitsTheRightSideAtEverySize) {
  const double saved_scale = InterfaceFontRunState().UiScaleX;
  InterfaceFontRunState().UiScaleX = 1.18;
  // The scale is global, so a destructor puts it back on every way out of the test.
  struct ScaleBack {
    double value;
    ~ScaleBack() { InterfaceFontRunState().UiScaleX = value; }
  } scale_back{saved_scale};
  Handlers().StartupPanelResize = LayOutStartupPanel;
  TMainForm& mf = Start();
  // Both links, the advert and the lower text are filled together, so that the panel is at its
  // fullest when overlaps are looked for.
  mf.Ui().StartupTitle->SetText("There are no databases in selected folder.");
  mf.Ui().StartupLink1->SetText("Create database");
  mf.Ui().StartupLink2->SetText("Restore database from backup");
  mf.Ui().StartupLink1->Show();
  mf.Ui().StartupLink2->Show();
  mf.Ui().AdvertText->SetText("Working as a team? Try Serevo, the client/server edition.");
  mf.Ui().StartupText->SetText("Last modified: 01/02/2024 10:11:12");
  mf.Ui().Form->Show();
  const gui::Size first = mf.Ui().Form->ClientSize();
  // Measures one line in the title's font. If a line is 20 high, a title of 40 passes the check at
  // the first size and one of 60 fails.
  auto one_line = gui::NewLabel(*mf.Ui().StartupPanel, "X");
  one_line->SetFont(mf.Ui().StartupTitle->Font());
  one_line->FitToText();
  const int title_line = one_line->Height();
  one_line->Hide();
  // `inner` must be in the coordinates of `outer`'s client area. Edges may touch: a right edge of
  // 400 fits a width of 400.
  const auto inside = [](const gui::Rect& inner, const gui::Size& outer) {
    return inner.left >= 0 && inner.top >= 0 && inner.right <= outer.width &&
           inner.bottom <= outer.height;
  };
  for (const gui::Size size :
       {first, gui::Size{400, 350}, gui::Size{640, 480}, gui::Size{1280, 1000}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    mf.Ui().Form->SetClientSize(size.width, size.height);
    // Lets pending resize messages run before any bounds are read.
    App().ProcessMessages();
    EXPECT_TRUE(inside(mf.Ui().StartupFrame->Bounds(), mf.Ui().ListPanel->ClientSize()))
        << "the frame leaves the right side";
    // Holds the labels already visited, so each pair is compared once: six labels make 0+1+2+3+4+5
    // = 15 comparisons. Rectangles that only share an edge count as apart.
    std::vector<gui::Rect> texts;
    for (gui::Label* label : {mf.Ui().StartupTitle, mf.Ui().StartupLink1, mf.Ui().StartupLink2,
                              mf.Ui().AdvertText, mf.Ui().AdvertLink, mf.Ui().StartupText}) {
      SCOPED_TRACE(label->Text());
      EXPECT_TRUE(inside(label->Bounds(), mf.Ui().StartupPanel->ClientSize()))
          << label->Left() << "," << label->Top() << " " << label->Width() << "x" << label->Height()
          << " on " << mf.Ui().StartupPanel->ClientSize().width << "x"
          << mf.Ui().StartupPanel->ClientSize().height;
      for (const gui::Rect& other : texts) {
        const gui::Rect a = label->Bounds();
        const bool apart = a.right <= other.left || other.right <= a.left ||
                           a.bottom <= other.top || other.bottom <= a.top;
        EXPECT_TRUE(apart) << "covers another text";
      }
      texts.push_back(label->Bounds());
    }
    if (size == first) {
      EXPECT_LE(mf.Ui().StartupTitle->Height(), 2 * title_line);
    }
  }
}

TEST_F(MainFormLayoutTest, TheSearchValuesAreRead) {
  AppSettings().WriteString("Search", "Text", "bank");
  AppSettings().WriteBool("Search", "CaseSensitive", true);
  TMainForm& mf = Start();
  EXPECT_EQ(mf.State().SearchText, "bank");
  EXPECT_TRUE(mf.State().SearchCaseSensitive);
  EXPECT_FALSE(mf.State().SearchAllBases);
}

TEST_F(MainFormLayoutTest, SettingsAreAppliedAfterTheLayoutAndBeforeTheStartState) {
  AppSettings().WriteInteger("MainWindow", "Splitter", 200);
  AppSettings().WriteBool("", "StartMinimized", true);
  // Both start with the opposite of what is expected, so the test fails if the seam is never
  // called.
  int tree_width = -1;
  bool started_minimized = true;
  WindowSeams().ApplySettings = [&](TMainForm& mf) {
    tree_width = mf.Ui().TreePanel->Width();
    started_minimized = mf.State().StartedMinimized;
  };
  TMainForm& mf = Start();
  EXPECT_EQ(tree_width, 200);
  EXPECT_FALSE(started_minimized);
  EXPECT_TRUE(mf.State().StartedMinimized);
}

TEST_F(MainFormLayoutTest, AMinimisedStartGoesToTheTrayOrToTheTaskBar) {
  AppSettings().WriteBool("", "StartMinimized", true);
  {
    TMainForm& mf = Start();
    EXPECT_TRUE(mf.State().StartedMinimized);
    EXPECT_FALSE(mf.State().ShowFormOnRestore);
    EXPECT_FALSE(mf.Ui().Form->Visible());
    EXPECT_TRUE(mf.Ui().TrayIcon->Active());
    EXPECT_TRUE(mf.Ui().TrayMenu->ItemVisible(0));
    End();
  }
  AppSettings().WriteBool("", "HideToTray", false);
  // Written once the first window has ended, so that its stored layout cannot replace this value.
  AppSettings().WriteInteger("MainWindow", "WindowState", 2);
  TMainForm& mf = Start();
  EXPECT_TRUE(mf.State().StartedMinimized);
  EXPECT_TRUE(mf.State().ShowFormOnRestore);
  EXPECT_EQ(mf.Ui().Form->State(), gui::WindowState::kMinimized);
  EXPECT_FALSE(mf.Ui().TrayIcon->Active());
  // The state to take at the first restore.
  EXPECT_EQ(mf.State().WindowState, 2);
}

TEST_F(MainFormLayoutTest, TheEndDropsTheKeptTextsBeforeItStoresTheLayout) {
  std::vector<std::string> calls;
  WindowSeams().ClearClipboardTexts = [&](TMainForm&) { calls.push_back("clipboard"); };
  WindowSeams().ClearDropText = [&](TMainForm&) { calls.push_back("drop"); };
  WindowSeams().ClearItemClipboard = [&] { calls.push_back("items"); };
  WindowSeams().CreateDropTarget = [&](TMainForm&) { calls.push_back("drop target"); };
  // Runs last and looks at what the earlier steps left: 167 is the tree's width when no setting
  // changes it, while an unwritten key would still read -1.
  WindowSeams().FreeDropTarget = [&](TMainForm& mf) {
    // The layout is stored by now, the search text gone.
    calls.push_back(Stored("Splitter") == 167 && mf.State().SearchText.empty() ? "stored"
                                                                               : "not stored");
  };
  AppSettings().WriteString("Search", "Text", "secret words");
  TMainForm& mf = Start();
  // Shows that there was a text to drop; otherwise the empty search text at the end would prove
  // nothing.
  EXPECT_EQ(mf.State().SearchText, "secret words");
  // Ended here and not in TearDown, because the seams write to `calls`, which is gone once the
  // test body returns.
  End();
  EXPECT_EQ(calls,
            (std::vector<std::string>{"drop target", "clipboard", "drop", "items", "stored"}));
}

TEST_F(MainFormLayoutTest, HelpTopicsNeedTheHelpFileBesideTheProgram) {
  EXPECT_FALSE(Start().Ui().MainMenu->ItemEnabled(80));
  // The first window goes before the file is written, and a new start is what finds it.
  End();
  WriteFile(program_ + "/pelorin.chm", "help");
  EXPECT_TRUE(Start().Ui().MainMenu->ItemEnabled(80));
}

TEST_F(MainFormLayoutTest, ExitMarksTheProgramAsEnding) {
  TMainForm& mf = Start();
  EXPECT_FALSE(mf.State().Closing);
  ExitCommand(mf);
  EXPECT_TRUE(mf.State().Closing);
}

}  // namespace
}  // namespace pelorin::shell
