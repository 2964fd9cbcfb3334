// The main window's layout across two runs: the window moved, resized and its tree made wider
// by dragging the splitter come back at the next start, as does the description panel's
// height; the layout is written when the program ends through "E&xit".
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "e2e/e2e_session.h"
#include "platform/settings/settings_store.h"

namespace pelorin::e2e {
namespace {

class WindowLayoutTest : public E2eTest {
 protected:
  std::string RegistryFile() const { return root_ + "/config/registry.reg"; }
  std::string ReadRegistry() const {
    std::ifstream in(RegistryFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Where the text of a 32-bit value of the "MainWindow" key starts, npos when not stored.
  static size_t ValueAt(const std::string& text, const std::string& name) {
    const size_t section = text.find("\\MainWindow]");
    if (section == std::string::npos) return std::string::npos;
    const std::string key = "\"" + name + "\"=dword:";
    const size_t at = text.find(key, section);
    return at == std::string::npos ? at : at + key.size();
  }
  // The value, -1 when it is not stored.
  int Stored(const std::string& name) const {
    const std::string text = ReadRegistry();
    const size_t at = ValueAt(text, name);
    return at == std::string::npos ? -1
                                   : static_cast<int>(std::stoul(text.substr(at, 8), nullptr, 16));
  }
  void Store(const std::string& name, int number) {
    std::string text = ReadRegistry();
    const size_t at = ValueAt(text, name);
    ASSERT_NE(at, std::string::npos) << name;
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(number));
    text.replace(at, 8, hex);
    std::ofstream(RegistryFile(), std::ios::trunc) << text;
  }
  std::string X(const std::string& command) {
    return RunCommand("DISPLAY=" + environment_["DISPLAY"] + " xdotool " + command).out;
  }
  void ExitThroughTheMenu(const std::string& window, ProgramRun& run) {
    SendKeys(window, "alt+d");
    SendKeys(window, "x");
    const auto code = run.WaitExit(20s);
    ASSERT_TRUE(code.has_value()) << "Exit in the menu did not end the program";
    EXPECT_EQ(*code, 0) << run.ErrorOutput();
    EXPECT_EQ(run.ErrorOutput().find("Sanitizer"), std::string::npos) << run.ErrorOutput();
  }
};

TEST_F(WindowLayoutTest, SizePositionAndSplittersComeBackAtTheNextStart) {
  ProgramRun* run = nullptr;
  std::string window = StartMainWindow(run);
  ASSERT_FALSE(window.empty());
  X("windowmove --sync " + window + " 120 90");
  X("windowsize --sync " + window + " 760 540");
  ASSERT_TRUE(WaitFor(
      [&] {
        const Geometry g = WindowGeometry(window);
        return g.x == 120 && g.y == 90 && g.width == 760 && g.height == 540;
      },
      5s));
  // The tree's splitter lies right of the tree's 167 pixels; drag it 60 pixels to the right.
  const int splitter_x = 120 + 167 + 1;
  const int y = 90 + 220;
  X("mousemove --sync " + std::to_string(splitter_x) + " " + std::to_string(y));
  X("mousedown 1");
  for (int step = 1; step <= 6; ++step) {
    X("mousemove --sync " + std::to_string(splitter_x + step * 10) + " " + std::to_string(y));
  }
  X("mouseup 1");
  Screenshot("layout-first-run");
  ExitThroughTheMenu(window, *run);

  const int tree_width = Stored("Splitter");
  EXPECT_GE(tree_width, 167 + 50) << ReadRegistry();
  EXPECT_LE(tree_width, 167 + 70);
  EXPECT_EQ(Stored("Width"), 760);
  EXPECT_EQ(Stored("Height"), 540);
  EXPECT_EQ(Stored("Left"), 120);
  EXPECT_EQ(Stored("Top"), 90);
  EXPECT_EQ(Stored("HSplitter"), 75);
  // The description panel's height as a drag of its splitter would have left it.
  Store("HSplitter", 140);

  window = StartMainWindow(run);
  ASSERT_FALSE(window.empty());
  const Geometry g = WindowGeometry(window);
  EXPECT_EQ(g.x, 120);
  EXPECT_EQ(g.y, 90);
  EXPECT_EQ(g.width, 760);
  EXPECT_EQ(g.height, 540);
  Screenshot("layout-second-run");
  ExitThroughTheMenu(window, *run);
  // What the second run found is what it stored again.
  EXPECT_EQ(Stored("Splitter"), tree_width);
  EXPECT_EQ(Stored("HSplitter"), 140);
  EXPECT_EQ(Stored("Width"), 760);
}

// A place remembered by a run at 1x (a window of 1000 x 760 on the 1280 x 1024 screen) comes
// back at 1.5x, where the screen counts 853 x 682 of the window's pixels: the window is moved and
// shrunk so that it lies wholly on the screen.
TEST_F(WindowLayoutTest, APlaceRememberedAtOneScaleLiesOnTheScreenAtAnother) {
  ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
  ::setenv("PELORIN_SYSTEM_DIR", environment_["PELORIN_SYSTEM_DIR"].c_str(), 1);
  {
    RegistrySettingsStore store;
    ASSERT_TRUE(store.Open(true));
    store.WriteInteger("MainWindow", "Left", 200);
    store.WriteInteger("MainWindow", "Top", 150);
    store.WriteInteger("MainWindow", "Width", 1000);
    store.WriteInteger("MainWindow", "Height", 760);
    store.Close();
  }
  environment_["QT_SCALE_FACTOR"] = "1.5";
  ProgramRun* run = nullptr;
  const std::string window = StartMainWindow(run);
  ASSERT_FALSE(window.empty());
  const std::string report = StateReport(*run);
  int x = 0, y = 0, width = 0, height = 0;
  const size_t line = report.find("window \"Pelorin\"");
  ASSERT_NE(line, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + report.find("geometry=", line), "geometry=%d,%d,%dx%d", &x,
                        &y, &width, &height),
            4)
      << report;
  EXPECT_GE(x, 0) << report;
  EXPECT_GE(y, 0) << report;
  EXPECT_LE(x + width, 1280 * 2 / 3 + 1) << report;
  EXPECT_LE(y + height, 1024 * 2 / 3 + 1) << report;
  EXPECT_GE(width, 800) << "shrunk no more than the screen asks";
  Screenshot("placed-on-the-screen-at-1.5x");
  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
