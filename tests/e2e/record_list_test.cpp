// The record list as a user works it with the mouse: clicks on the "Title" header sort the
// records down and up again with the header's arrow showing the direction, and the folder keeps
// its order into the next start; with "Double click copies" set, a double click on a row puts
// the record's first copy field (its password) on the clipboard instead of opening the record
// window. At 1x and 1.5x.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings/settings_store.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";

class RecordListTest : public ScaledE2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string Shot(const std::string& name) {
    return Screenshot(std::string(GetParam()) + "x-" + name);
  }

  // "Vault" with the folder "Mail" holding three records, stored out of order, and "Bank".
  void WriteVault() {
    TPwdBase base;
    BeginDatabase(base, Folder() + "/RJV1.dat", kPassword, "Vault");
    // Sort orders are stored with the database.
    base.SetOptions(base.Options() | kOptionRememberSortOrder);
    TPwdFolder* mail = AddFolder(base.GetItems(), "Mail");
    AddFolder(base.GetItems(), "Bank");
    for (const char* title : {"beta", "gamma", "alpha"}) {
      NewRecord(
          mail->GetItems(),
          {{0, title}, {1, std::string(title) + "-user"}, {8, std::string(title) + "-secret"}})
          ->Post();
    }
    base.Save();
    base.Close();
  }
  void WriteSettings(int double_click_action) {
    ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", environment_["PELORIN_SYSTEM_DIR"].c_str(), 1);
    RegistrySettingsStore store;
    ASSERT_TRUE(store.Open(true));
    store.WriteInteger("", "DblClickAction", double_click_action);
    store.WriteBool("", "ClipboardMonitorWarning", false);
    store.Close();
  }

  // Opens the vault and selects "Mail", whose records the list shows.
  std::string OpenMail(ProgramRun*& run) {
    const std::string main = StartMainWindow(run);
    if (main.empty()) return main;
    ExpandWithPassword(main, kPassword, *run);
    SendKeys(main, "Down");
    SendKeys(main, "Down");
    WaitForState(
        *run,
        [](const std::string& report) {
          return HasLine(report, {"node \"Mail\"", "selected"}) &&
                 HasLine(report, {"row \"alpha\""});
        },
        "the list does not show the records of \"Mail\"");
    return main;
  }

  // The four numbers after `key` on the report's first line that holds `line` (x, y, width,
  // height), empty when there is none.
  static std::vector<int> Numbers(const std::string& report, const std::string& line,
                                  const std::string& key) {
    const size_t at = report.find(line);
    if (at == std::string::npos) return {};
    const size_t end = report.find('\n', at);
    const size_t field = report.find(key, at);
    int x = 0, y = 0, w = 0, h = 0;
    if (field == std::string::npos || field > end ||
        std::sscanf(report.c_str() + field + key.size(), "%d,%d,%dx%d", &x, &y, &w, &h) != 4) {
      return {};
    }
    return {x, y, w, h};
  }
  // A click (or double click) at a point of the main window given in the window's own
  // coordinates as the report gives them.
  void Click(const std::string& main, const std::string& report, int x, int y, int clicks = 1) {
    const std::vector<int> window = Numbers(report, "window \"Pelorin", "geometry=");
    ASSERT_EQ(window.size(), 4u) << report;
    const Geometry g = WindowGeometry(main);
    const int at_x = x * g.width / window[2];
    const int at_y = y * g.height / window[3];
    Xdo("mousemove --window " + main + " " + std::to_string(at_x) + " " + std::to_string(at_y) +
        " click --repeat " + std::to_string(clicks) + " --delay 60 1");
  }
  // Clicks the "Title" header and waits for the list to show `titles` with the arrow `sort`.
  void ClickTitle(const std::string& main, ProgramRun& run, const std::vector<std::string>& titles,
                  const std::string& sort) {
    const std::string report = StateReport(run);
    const std::vector<int> header = Numbers(report, "header \"Title\"", "at=");
    ASSERT_EQ(header.size(), 4u) << report;
    // A click where the one before was, soon after it, would be a double click: the clicks go
    // to a third and to two thirds of the header in turn.
    const int part = 1 + title_clicks_++ % 2;
    Click(main, report, header[0] + header[2] * part / 3, header[1] + header[3] / 2);
    WaitForState(
        run,
        [&](const std::string& now) {
          return RowTitles(now) == titles && HasLine(now, {"header \"Title\"", "sort=" + sort});
        },
        "the list is not sorted " + sort + " by its title");
  }
  // Ctrl+S, and the wait until the database has no unsaved changes (its save button is off):
  // asked to end with a change unsaved, the program would ask about it first.
  void Save(const std::string& main, ProgramRun& run) {
    SendKeys(main, "ctrl+s");
    WaitForState(
        run,
        [](const std::string& now) {
          return HasLine(now, {"button \"Save current database\"", " disabled"});
        },
        "the database was not saved");
  }
  int title_clicks_ = 0;
};

TEST_P(RecordListTest, ClicksOnTheTitleHeaderSortDownAndUpWithTheArrowShown) {
  WriteVault();
  ProgramRun* run = nullptr;
  std::string main = OpenMail(run);
  ASSERT_FALSE(main.empty());
  // Shown sorted by the first column, upwards.
  std::string report = StateReport(*run);
  EXPECT_EQ(RowTitles(report), (std::vector<std::string>{"alpha", "beta", "gamma"})) << report;
  EXPECT_TRUE(HasLine(report, {"header \"Title\"", "sort=up"})) << report;
  EXPECT_FALSE(HasLine(report, {"header \"User name\"", "sort="})) << report;
  Shot("1-sorted-up");

  ASSERT_NO_FATAL_FAILURE(ClickTitle(main, *run, {"gamma", "beta", "alpha"}, "down"));
  SettledScreenshot(std::string(GetParam()) + "x-2-title-clicked-down");
  ASSERT_NO_FATAL_FAILURE(ClickTitle(main, *run, {"alpha", "beta", "gamma"}, "up"));
  SettledScreenshot(std::string(GetParam()) + "x-3-title-clicked-up");
  ASSERT_NO_FATAL_FAILURE(ClickTitle(main, *run, {"gamma", "beta", "alpha"}, "down"));

  // The database remembers the order: the next start shows the folder sorted down.
  Save(main, *run);
  EndsCleanly(*run);
  runs_.clear();
  main = OpenMail(run);
  ASSERT_FALSE(main.empty());
  report = StateReport(*run);
  EXPECT_EQ(RowTitles(report), (std::vector<std::string>{"gamma", "beta", "alpha"})) << report;
  EXPECT_TRUE(HasLine(report, {"header \"Title\"", "sort=down"})) << report;
  Shot("4-next-start");
  EndsCleanly(*run);
}

// The record the user clicked stays the selected one when a click on "Title" turns the order:
// what Delete or Enter then works on is the record the user chose.
TEST_P(RecordListTest, ASortByTheTitleHeaderKeepsTheClickedRecordSelected) {
  WriteVault();
  ProgramRun* run = nullptr;
  const std::string main = OpenMail(run);
  ASSERT_FALSE(main.empty());
  std::string report = StateReport(*run);
  const Place gamma = PlaceOf(LineWith(report, {"row \"gamma\""}));
  ASSERT_FALSE(gamma.Empty()) << report;
  Click(main, report, gamma.x + 20, gamma.y + gamma.height / 2);
  WaitForState(
      *run,
      [](const std::string& now) {
        return HasLine(now, {"row \"gamma\"", "selected"});
      },
      "the clicked row is not selected");
  ASSERT_NO_FATAL_FAILURE(ClickTitle(main, *run, {"gamma", "beta", "alpha"}, "down"));
  report = WaitForStillState(*run);
  EXPECT_TRUE(HasLine(report, {"row \"gamma\"", "selected"})) << report;
  EXPECT_FALSE(HasLine(report, {"row \"alpha\"", "selected"})) << report;
  Shot("sorted-down-gamma-selected");
  // The order is a change of the database (it remembers it): saved, the end asks nothing.
  Save(main, *run);
  EndsCleanly(*run);
}

TEST_P(RecordListTest, WithDoubleClickCopiesADoubleClickCopiesThePassword) {
  if (RunCommand("command -v xclip").exit_code != 0) GTEST_SKIP() << "xclip is not installed";
  WriteVault();
  ASSERT_NO_FATAL_FAILURE(WriteSettings(1));
  ProgramRun* run = nullptr;
  const std::string main = OpenMail(run);
  ASSERT_FALSE(main.empty());
  const std::string report = StateReport(*run);
  const std::vector<int> header = Numbers(report, "header \"Title\"", "at=");
  ASSERT_EQ(header.size(), 4u) << report;
  // The first row lies just below the header.
  Click(main, report, header[0] + 20, header[1] + header[3] + 8, 2);
  const std::string display = "DISPLAY=" + environment_["DISPLAY"] + " ";
  std::optional<std::string> pasted;
  EXPECT_TRUE(WaitFor(
      [&] {
        const CommandOutput out = RunCommand(display + "xclip -o -selection clipboard 2>/dev/null");
        if (out.exit_code == 0 && !out.out.empty()) pasted = out.out;
        return pasted.has_value();
      },
      10s));
  EXPECT_EQ(pasted, "alpha-secret");
  Shot("double-click-copied");
  const std::string after = StateReport(*run);
  EXPECT_FALSE(HasLine(after, {"window \"Record properties\""})) << after;
  EndsCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Scales, RecordListTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
