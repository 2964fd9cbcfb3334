// The start-up panel that a new user meets first, at 1x and 1.5x: at the first start (no
// database yet), with the window made as large as the screen and as small as it goes, every
// text of the panel and the panel itself show whole (the state report says none is clipped).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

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

// A database whose name and description are single words wider than the panel (no blank to
// break at): the panel shows them whole, broken inside the words, none cut at its edge; so does
// the password dialog's message that names the database.
TEST_P(StartupPanelTest, ANameAndDescriptionWithoutBlanksShowWhole) {
  const std::string name = "Supercalifragilisticexpialidocious_Password_Database_Of_The_Family";
  const std::string description =
      "A_description_without_any_space_that_goes_on_and_on_and_on_and_on_forever";
  {
    TPwdBase base;
    BeginDatabase(base, root_ + "/data/pelorin/Bases/RJV1.dat", "e2e password", name);
    base.SetDescription(description);
    base.Save();
    base.Close();
  }
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  const std::string report = WaitForState(
      *run,
      [&](const std::string& now) {
        return HasLine(now, {"label " + Quoted(name)}) && HasLine(now, {"Open database"});
      },
      "the start-up panel does not show the database");
  EXPECT_FALSE(HasLine(report, {"label " + Quoted(name), "clipped"})) << report;
  const std::string text = LineWith(report, {"label \"" + description});
  EXPECT_NE(text, "") << report;
  EXPECT_EQ(text.find("clipped"), std::string::npos) << text;
  EXPECT_FALSE(HasLine(report, {"panel name=StartupFrame", "clipped"})) << report;
  Screenshot(std::string(GetParam()) + "x-long-words");
  // The password dialog names the database in its message, whole as well.
  const std::string dialog = KeysUntilWindow(main, "Right", "Enter password");
  ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  const std::string asked = WaitForState(
      *run,
      [&](const std::string& now) {
        return HasLine(now, {"label \"Please, enter password to open '" + name});
      },
      "the password dialog does not name the database");
  const std::string message = LineWith(asked, {"label \"Please, enter password to open '"});
  EXPECT_EQ(message.find("clipped"), std::string::npos) << asked;
  SettledScreenshot(std::string(GetParam()) + "x-long-words-password");
  SendKeys(dialog, "Escape");
  EXPECT_TRUE(WaitWindowGone("Enter password"));
  EndsCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Scales, StartupPanelTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
