/*
 * Checks that a form's bounds and state survive a round trip through an ini section, that stored
 * bounds are fitted to the screens passed in, and how the interface font and its scales are worked
 * out. The placement tests write through one store on the portable ini, then load with a different
 * current placement, so a result shows where it came from. The scaling test takes its inputs from
 * the application settings and a fake font provider, and reads the outcome from a shared run
 * state.
 */
#include "platform/settings/window_placement.h"

#include "platform/settings/interface_font.h"
#include "platform/settings/settings_store.h"
#include "platform/support/platform_test_env.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

class WindowPlacementTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Emptied before the store is opened on it; the minimised-form test relies on this when it
    // expects an empty file afterwards.
    WriteFile(PortableIni(), "");
    store_ = std::make_unique<TAppIniFile>(PortableIni());
  }
  std::unique_ptr<TAppIniFile> store_;
};

TEST_F(WindowPlacementTest, SavingAMinimisedFormWritesNothing) {
  SaveWindowPlacement(*store_, "MainWindow", {{1, 2, 300, 200}, WindowState::Minimized});
  EXPECT_EQ(ReadFile(PortableIni()), "");
}

TEST_F(WindowPlacementTest, MaximisedFormKeepsItsNormalBoundsAndLoadsThemFirst) {
  SaveWindowPlacement(*store_, "MainWindow", {{10, 20, 640, 480}, WindowState::Normal});
  // This save changes the stored state but not the bounds: Width stays 640 instead of becoming
  // 1920.
  SaveWindowPlacement(*store_, "MainWindow", {{0, 0, 1920, 1080}, WindowState::Maximized});
  EXPECT_EQ(store_->ReadInteger("MainWindow", "Width", 0), 640);
  // Maximized is stored as 2; a result of -1 would mean the key is missing.
  EXPECT_EQ(store_->ReadInteger("MainWindow", "WindowState", -1), 2);
  const WindowPlacement loaded =
      LoadWindowPlacement(*store_, "MainWindow", {{100, 100, 200, 100}, WindowState::Normal}, true);
  EXPECT_EQ(loaded, (WindowPlacement{{10, 20, 640, 480}, WindowState::Maximized}));
  // With the flag false the stored 2 is ignored and the state passed in is kept.
  const WindowPlacement no_state = LoadWindowPlacement(
      *store_, "MainWindow", {{100, 100, 200, 100}, WindowState::Normal}, false);
  EXPECT_EQ(no_state.state, WindowState::Normal);
}

TEST_F(WindowPlacementTest, EmptySectionLeavesTheFormUnchanged) {
  // Left is -5, off the screen passed below, yet the bounds come back as they are: with nothing
  // stored, no fitting takes place.
  const WindowPlacement current{{-5, 7, 300, 200}, WindowState::Maximized};
  EXPECT_EQ(LoadWindowPlacement(*store_, "Nothing", current, true, {{0, 0, 1024, 768}}), current);
}

TEST_F(WindowPlacementTest, BoundsOnAScreenThatIsGoneAreMovedOntoOneThatExists) {
  const std::vector<WindowBounds> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    WindowBounds stored;
    WindowBounds expected;
  };
  // A window wholly covered by the screens together stays put, even across two. Otherwise it is
  // fitted to one: left 3500 becomes 1920 + 1280 - 800 = 2400. The window past the bottom of both
  // covers 420 x 480 of the first screen and 380 x 424 of the second, and lands on the first, at
  // 1920 - 800 = 1120 and 1080 - 600 = 480.
  const Case cases[] = {
      {"on the first screen", {100, 100, 800, 600}, {100, 100, 800, 600}},
      {"on the second screen", {2000, 50, 800, 600}, {2000, 50, 800, 600}},
      {"across both", {1500, 100, 800, 600}, {1500, 100, 800, 600}},
      {"a third screen that is gone", {3500, 100, 800, 600}, {2400, 100, 800, 600}},
      {"above every screen", {100, -900, 800, 600}, {100, 0, 800, 600}},
      {"larger than its screen", {-4000, 0, 3000, 2000}, {0, 0, 1920, 1080}},
      {"past the bottom of both", {1500, 600, 800, 600}, {1120, 480, 800, 600}},
      {"past the right edge", {2800, 100, 800, 600}, {2400, 100, 800, 600}},
      {"in the gap below the smaller screen", {2000, 1000, 300, 60}, {2000, 964, 300, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->WriteInteger("W", "Left", c.stored.left);
    store_->WriteInteger("W", "Top", c.stored.top);
    store_->WriteInteger("W", "Width", c.stored.width);
    store_->WriteInteger("W", "Height", c.stored.height);
    const WindowPlacement loaded =
        LoadWindowPlacement(*store_, "W", {{0, 0, 10, 10}, WindowState::Normal}, false, screens);
    EXPECT_EQ(loaded.bounds, c.expected);
  }
  // The other three keys still hold the last case's values; the width falls back to the 10 passed
  // in.
  store_->WriteInteger("W", "Width", 0);
  EXPECT_EQ(
      LoadWindowPlacement(*store_, "W", {{0, 0, 10, 10}, WindowState::Normal}, false).bounds.width,
      10)
      << "a width of 0 is no window";
}

// A place remembered at one scale comes back at a larger one, where the same screen counts
// fewer pixels: the window is moved and, where it must be, shrunk onto the screen.
TEST_F(WindowPlacementTest, APlaceFromASmallerScaleIsBroughtWhollyOntoTheScreen) {
  const std::vector<WindowBounds> screen{{0, 0, 1066, 666}};  // 1600 x 1000 at 1.5
  struct Case {
    WindowBounds stored;
    WindowBounds expected;
  };
  // In the third row the width fits, so left becomes 1066 - 1024 = 42, while the height of 700 is
  // cut to 666 and top becomes 0.
  const Case cases[] = {
      {{100, 100, 574, 380}, {100, 100, 574, 380}},
      {{600, 400, 574, 380}, {492, 286, 574, 380}},
      {{100, 100, 1024, 700}, {42, 0, 1024, 666}},
      {{1200, 900, 1600, 1000}, {0, 0, 1066, 666}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.left);
    SaveWindowPlacement(*store_, "W", {c.stored, WindowState::Normal});
    EXPECT_EQ(
        LoadWindowPlacement(*store_, "W", {{0, 0, 10, 10}, WindowState::Normal}, false, screen)
            .bounds,
        c.expected);
  }
}

class FakeFonts : public FontMetricsProvider {
 public:
  // Only Tahoma is reported by default, yet the cases that set "Narrow" or "Wide" expect that
  // name: a configured font is kept even so.
  bool FontExists(const std::string& family) override { return family == installed; }
  int ScreenDpi() override { return dpi; }
  double TextWidth(const std::string& family, int height, const std::string& text) override {
    EXPECT_EQ(height, -11);
    EXPECT_EQ(text, "0123456789abcdefghijklmnopqrstuvwxyz");
    return family == kReferenceFont ? 200.0 : 200.0 * ratio;
  }
  std::string installed = "Tahoma";
  int dpi = 96;
  double ratio = 1.0;
};

TEST_F(WindowPlacementTest, InterfaceScaling) {
  struct Case {
    const char* scaling;  // setting "UiScaling", or nullptr
    const char* font;     // setting "UiFont", or nullptr
    int dpi;
    double ratio;
    double scale_x, scale_y;
    const char* font_name;
  };
  // The third row gives 150 / 100 * 120 / 96 = 1.875. A wider font stretches only the horizontal
  // scale: the last row gives 2.0 * 1.5 = 3.0 across and 2.0 down.
  const Case cases[] = {
      {nullptr, nullptr, 96, 1.0, 1.0, 1.0, "Tahoma"},
      {"0", nullptr, 96, 1.0, 1.0, 1.0, "Tahoma"},
      {"150", nullptr, 120, 1.0, 1.875, 1.875, "Tahoma"},
      {"100", "Narrow", 96, 1.04, 1.0, 1.0, "Narrow"},  // under 5 per cent wider: same scales
      {"100", "Wide", 96, 1.2, 1.2, 1.0, "Wide"},
      {"200", "Wide", 72, 1.5, 3.0, 2.0, "Wide"},  // below 96 dpi nothing is added
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font_name);
    WriteFile(PortableIni(), "");
    FreeAppSettings();
    if (c.scaling) AppSettings().WriteString("", "UiScaling", c.scaling);
    if (c.font) AppSettings().WriteString("", "UiFont", c.font);
    FakeFonts fonts;
    fonts.dpi = c.dpi;
    fonts.ratio = c.ratio;
    // Cleared so that a name left by the case before cannot satisfy the check.
    InterfaceFontRunState().UiFontName.clear();
    ApplyInterfaceFont(fonts);
    EXPECT_EQ(InterfaceFontRunState().UiFontName, c.font_name);
    EXPECT_DOUBLE_EQ(InterfaceFontRunState().UiScaleX, c.scale_x);
    EXPECT_DOUBLE_EQ(InterfaceFontRunState().UiScaleY, c.scale_y);
  }
  FakeFonts no_tahoma;
  no_tahoma.installed = "";
  WriteFile(PortableIni(), "");
  InterfaceFontRunState().UiFontName.clear();
  ApplyInterfaceFont(no_tahoma);
  EXPECT_EQ(InterfaceFontRunState().UiFontName, "MS Sans Serif");
}

}  // namespace
}  // namespace pelorin
