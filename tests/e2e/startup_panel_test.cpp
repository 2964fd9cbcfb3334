// The start-up panel that a new user meets first, at 1x and 1.5x: at the first start (no
// database yet), with the window made as large as the screen and as small as it goes, every
// text of the panel and the panel itself show whole (the state report says none is clipped).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

class StartupPanelTest : public ScaledE2eTest {
 protected:
  // Waits until the panel shows its title, links and texts; none may be clipped.
  void ExpectTheWholePanel(ProgramRun& run, const std::string& what) {
    const std::vector<std::string> texts{
        "There are no databases in selected folder.", "Create database",
        "Restore database from backup", "Working as a team? Try Serevo, the client/server edition.",
        "Learn more about Serevo..."};
    const std::string report = WaitForState(
        run,
        [&](const std::string& now) {
          for (const std::string& text : texts) {
            if (!HasLine(now, {"label " + Quoted(text)})) return false;
          }
          return true;
        },
        "the start-up panel does not show all of its texts");
    SCOPED_TRACE(what);
    EXPECT_TRUE(HasLine(report, {"panel name=StartupFrame"})) << report;
    EXPECT_FALSE(HasLine(report, {"panel name=StartupFrame", "clipped"})) << report;
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      EXPECT_FALSE(HasLine(report, {"label " + Quoted(text), "clipped"})) << report;
    }
    Screenshot(std::string(GetParam()) + "x-" + what);
  }
  // Moves the window to the screen's corner and resizes it to a size in the window's own pixels;
  // waits until the program has it.
  void Resize(ProgramRun& run, const std::string& window, int width, int height) {
    Xdo("windowmove --sync " + window + " 0 0");
    Xdo("windowsize --sync " + window + " " + std::to_string(static_cast<int>(width * Scale())) +
        " " + std::to_string(static_cast<int>(height * Scale())));
    WaitForState(
        run,
        [&](const std::string& now) {
          const size_t line = now.find("window \"Pelorin\"");
          const size_t at = now.find("geometry=", line);
          if (line == std::string::npos || at == std::string::npos) return false;
          const std::string size = now.substr(at, now.find('\n', at) - at);
          const size_t x = size.rfind('x');
          const size_t comma = size.rfind(',', x);
          const int w = std::stoi(size.substr(comma + 1, x - comma - 1));
          return std::abs(w - width) <= 2;
        },
        "the window did not take its new size");
  }
};

TEST_P(StartupPanelTest, TheFirstStartsPanelShowsWholeAtEveryWindowSize) {
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  ExpectTheWholePanel(*run, "first-start");
  // As large as the screen, then as small as the window goes (400 x 350).
  const int screen_width = static_cast<int>(1280 / Scale());
  const int screen_height = static_cast<int>(1024 / Scale());
  Resize(*run, main, screen_width, screen_height - 40);
  ExpectTheWholePanel(*run, "screen-size");
  Resize(*run, main, 400, 350);
  ExpectTheWholePanel(*run, "smallest");
  EndsCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Scales, StartupPanelTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
