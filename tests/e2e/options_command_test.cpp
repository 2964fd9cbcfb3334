// The options dialog from the main window's menu: it opens over the window, looks right at the
// normal and at 1.5 times the size, and a setting changed in it is stored after OK.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

class OptionsCommandTest : public E2eTest {
 protected:
  // Opens Options from the Tools menu (its last entry); the dialog's window id or "".
  std::string OpenOptions(const std::string& window) {
    SendKeys(window, "alt+t");
    SendKeys(window, "Up Return");
    return WaitForWindow("Options", 10s);
  }
  // The caption of the selected node of the dialog's page list ("" when there is none).
  static std::string SelectedNode(const std::string& report) {
    const std::string line = LineWith(WindowPart(report, "Options"), {"node ", " selected"});
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    return open == std::string::npos || close <= open ? std::string()
                                                      : line.substr(open, close - open + 1);
  }
  // The report without the lines of trees (the page list), which follow the selection.
  static std::string WithoutTree(const std::string& report) {
    std::string out;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
      const size_t text = line.find_first_not_of(' ');
      if (text != std::string::npos &&
          (line.compare(text, 5, "node ") == 0 || line.compare(text, 5, "tree ") == 0)) {
        continue;
      }
      out += line + '\n';
    }
    return out;
  }
  // Every settings file the run wrote, one after the other.
  std::string StoredSettings() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ + "/config")) {
      if (entry.is_regular_file()) {
        std::ifstream in(entry.path());
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
    return all;
  }
};

TEST_F(OptionsCommandTest, AChangedSettingIsStoredAfterOk) {
  ProgramRun& run = Start();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  const std::string dialog = OpenOptions(window);
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  SettledScreenshot("1-options-general");
  // "Start application minimized", the second box of the General page: the page list has the
  // focus, the boxes come next.
  SendKeys(dialog, "Tab Tab space");
  SettledScreenshot("2-start-minimized-ticked");
  SendKeys(dialog, "Return");
  ASSERT_TRUE(WaitWindowGone("Options")) << run.ErrorOutput();
  const std::string stored = StoredSettings();
  const size_t at = stored.find("StartMinimized");
  ASSERT_NE(at, std::string::npos) << stored;
  const std::string line = stored.substr(at, stored.find('\n', at) - at);
  EXPECT_NE(line.find('1'), std::string::npos) << line;
  EndsCleanly(run);
}

TEST_F(OptionsCommandTest, TheDialogAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  ProgramRun& run = Start();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  const std::string dialog = OpenOptions(window);
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  SettledScreenshot("options-general-1.5x");
  const Geometry size = WindowGeometry(dialog);
  EXPECT_GE(size.width, 619 * 3 / 2 - 2);
  SendKeys(dialog, "Escape");
  ASSERT_TRUE(WaitWindowGone("Options")) << run.ErrorOutput();
  EndsCleanly(run);
}

TEST_F(OptionsCommandTest, EveryPageOfTheTreeIsShown) {
  ProgramRun& run = Start();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  const std::string dialog = OpenOptions(window);
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  // The page list has the focus: Down walks its pages in order, and each shows other controls.
  std::string previous = WaitForState(
      run, [](const std::string& r) { return !SelectedNode(r).empty(); },
      "the page list has no page selected");
  Screenshot("page-1");
  for (int page = 2; page <= 5; ++page) {
    SendKeys(dialog, "Down");
    const std::string report = WaitForState(
        run,
        [&](const std::string& r) {
          return !SelectedNode(r).empty() && SelectedNode(r) != SelectedNode(previous);
        },
        "Down does not go to page " + std::to_string(page));
    Screenshot("page-" + std::to_string(page));
    EXPECT_NE(WithoutTree(WindowPart(report, "Options")),
              WithoutTree(WindowPart(previous, "Options")))
        << "page " << page << " shows the controls of the one before";
    previous = report;
  }
  SendKeys(dialog, "Escape");
  ASSERT_TRUE(WaitWindowGone("Options")) << run.ErrorOutput();
  EndsCleanly(run);
}

TEST_F(OptionsCommandTest, TheAutoCloseTimeAndTheBackupCountAreStored) {
  ProgramRun& run = Start();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  const std::string dialog = OpenOptions(window);
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  // Security: past its four boxes, the seconds of "Close databases when inactive".
  SendKeys(dialog, "Down Down Tab Tab Tab Tab Tab ctrl+a " + Typed("120"));
  SettledScreenshot("1-auto-close-120");
  // Back to the page list, down to Backup: past its box, the number of copies.
  SendKeys(dialog, "shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Down Down Tab Tab ctrl+a " +
                       Typed("7"));
  SettledScreenshot("2-backup-count-7");
  SendKeys(dialog, "Return");
  ASSERT_TRUE(WaitWindowGone("Options")) << run.ErrorOutput();
  const std::string stored = StoredSettings();
  // The settings store keeps numbers as registry dwords: 120 is 0x78.
  EXPECT_NE(stored.find("\"AutoCloseTimeSec\"=dword:00000078"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"BackupCnt\"=dword:00000007"), std::string::npos) << stored;
  EndsCleanly(run);
}

TEST_F(OptionsCommandTest, AnAddedDatabaseFolderShowsItsDatabasesInTheTree) {
  // A database in a folder of its own, outside the default locations.
  RegisterDefaultCryptAlgorithms();
  const std::string other = root_ + "/elsewhere";
  std::filesystem::create_directories(other);
  {
    TPwdBase base;
    base.SetFileName(other + "/RJV7.dat");
    base.SetPassword("e2e password");
    base.SetName("Faraway");
    base.Save();
    base.Close();
  }
  ProgramRun& run = Start();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  const std::string before = WaitForStillState(run);
  Screenshot("1-tree-before");
  EXPECT_FALSE(HasLine(before, {"node \"Faraway\""})) << before;
  const std::string dialog = OpenOptions(window);
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  // Locations: past the folder list, "Add...".
  SendKeys(dialog, "Down Down Down Tab Tab space");
  const std::string add = WaitForWindow("Add folder");
  ASSERT_FALSE(add.empty()) << run.ErrorOutput();
  SendKeys(add, Typed(other) + "Return");
  ASSERT_TRUE(WaitWindowGone("Add folder")) << run.ErrorOutput();
  SettledScreenshot("2-locations-added");
  // The focus is back on "Add...": past the other buttons to the template, where Enter is OK.
  SendKeys(dialog, "Tab Tab Tab Tab Return");
  ASSERT_TRUE(WaitWindowGone("Options")) << run.ErrorOutput();
  WaitForState(
      run, [](const std::string& r) { return HasLine(r, {"node \"Faraway\""}); },
      "the tree does not show the added folder's database");
  Screenshot("3-tree-after");
  EXPECT_NE(StoredSettings().find(other), std::string::npos) << StoredSettings();
  EndsCleanly(run);
}

}  // namespace
}  // namespace pelorin::e2e
