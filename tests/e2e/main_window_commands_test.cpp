// The record list as a user sees and clicks it: an expired record is drawn red, web addresses
// blue; a click on a web address hands exactly that address to the desktop's opener (a recording
// "xdg-open" first on PATH); a program named by a record is started only after the user saw the
// exact command and said Yes, and then without a shell (";" and "$(...)" arrive verbatim).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/text_time/date_time.h"

namespace pelorin::e2e {
namespace {

constexpr char kDatabasePassword[] = "links password";

class MainWindowCommandsE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    std::filesystem::create_directories(root_ + "/bin");
    // Arguments are written one per line, then the file is put in place at once.
    WriteScript(root_ + "/bin/xdg-open", root_ + "/xdg-open.log");
    WriteScript(root_ + "/bin/record-tool", root_ + "/tool.log");
    const char* path = std::getenv("PATH");
    environment_["PATH"] = root_ + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin");
  }

  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string Display() { return "DISPLAY=" + environment_["DISPLAY"] + " "; }

  // The script adds the arguments of each call to the log, one per line, in one write.
  static void WriteScript(const std::string& path, const std::string& log) {
    std::ofstream script(path);
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log
           << ".$$'\ncat '" << log << ".$$' >> '" << log << "'\nrm '" << log << ".$$'\n";
    script.close();
    ::chmod(path.c_str(), 0700);
  }

  struct Row {
    const char* title;
    std::string url;
    TDateTime expires;
  };
  void WriteDatabase(const std::vector<Row>& rows) {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(Folder() + "/RJV1.dat");
    base.SetPassword(kDatabasePassword);
    base.SetName("Links");
    // The address first and wide enough for its text, so that the cell has room beside it.
    TPwdField* url = base.GetFields()->FindById(3);
    url->SetWidth(450);
    url->SetColumnIndex(0);
    for (const Row& row : rows) {
      auto* record = NewRecord(base.GetItems(), {{0, row.title}, {3, row.url}});
      if (row.expires != 0) record->GetFields()->FindById(7)->SetAsDateTime(row.expires);
      record->Post();
    }
    base.Save();
    base.Close();
  }

  // Starts the program and opens the database; the main window's id.
  std::string StartAndOpen() {
    ProgramRun& run = Start();
    run_ = &run;
    const std::string window = WaitForWindow("Pelorin", 60s);
    EXPECT_FALSE(window.empty()) << run.ErrorOutput();
    if (window.empty()) return window;
    std::string dialog;
    EXPECT_TRUE(WaitFor(
        [&] {
          SendKeys(window, "ctrl+o");
          dialog = WaitForWindow("Enter password", 1s);
          return !dialog.empty();
        },
        20s))
        << run.ErrorOutput();
    SendKeys(dialog, Typed(kDatabasePassword) + " Return");
    EXPECT_TRUE(WaitWindowGone("Enter password")) << run.ErrorOutput();
    // The database's own node (not its expired records) shows all its records.
    SendKeys(window, "Home");
    return window;
  }

  // The report once the list shows a row with this text, nothing selected yet.
  std::string ListShows(const std::string& text) {
    return WaitForState(
        *run_,
        [&](const std::string& report) {
          return HasLine(report, {"row ", Quoted(text), " at="}) &&
                 !HasLine(report, {"row ", " selected"});
        },
        "the list does not show " + Quoted(text));
  }

  // The address cell of the row that shows `text` (the address is the first column): its
  // left edge, its width and the middle of its height, in the window's coordinates.
  // The part of the cell that the list shows: up to the list's right edge.
  struct Cell {
    int x = 0, width = 0, middle = 0;
  };
  static Cell AddressCell(const std::string& report, const std::string& text) {
    const Place row = PlaceOf(LineWith(report, {"row ", Quoted(text)}));
    Cell cell{row.x, 0, row.y + row.height / 2};
    cell.width = PlaceOf(LineWith(report, {"header ", " at="})).width;
    const Place list = PlaceOf(LineWith(report, {"list rows="}));
    cell.width = std::min(cell.width, list.x + list.width - 4 - cell.x);
    return cell;
  }

  // Clicks at a point of the main window given in its own coordinates.
  void Click(const std::string& window, int x, int y) {
    const Point p = OnScreen(window, x, y);
    RunCommand(Display() + "xdotool mousemove --sync " + std::to_string(p.x) + " " +
               std::to_string(p.y) + " click 1");
  }

  std::string ReadLog(const std::string& name) {
    std::ifstream in(root_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool LogExists(const std::string& name) { return std::filesystem::exists(root_ + "/" + name); }

  // Expired rows red, addresses blue; a click on the address opens it, one beside its text not.
  void ColoursAndAddressClick();

  ProgramRun* run_ = nullptr;
};

void MainWindowCommandsE2eTest::ColoursAndAddressClick() {
  const std::string address = "https://example.com/login?user=a&b=$(id);c";
  WriteDatabase({{"Expired", "https://old.example/", Now() - 2.0 / 24}, {"Webmail", address, 0}});
  const std::string window = StartAndOpen();
  ASSERT_FALSE(window.empty());
  // Nothing selected yet: the colours are the list's own.
  const std::string report = ListShows(address);
  Screenshot("1-colours");
  // The expired row is red across its columns, its address too; the other row's address blue,
  // its other cells in the list's own colour.
  const std::string expired = LineWith(report, {"row ", "\"Expired\""});
  const std::string webmail = LineWith(report, {"row ", Quoted(address)});
  const size_t colors = expired.find(" color=");
  ASSERT_NE(colors, std::string::npos) << report;
  std::istringstream cells(expired.substr(colors + 7, expired.find(' ', colors + 1) - colors - 7));
  int red_cells = 0;
  for (std::string color; std::getline(cells, color, ',');) {
    EXPECT_EQ(color, "#ff0000") << expired;
    ++red_cells;
  }
  EXPECT_GE(red_cells, 2) << expired;
  EXPECT_NE(webmail.find(" color=#0000ff,-"), std::string::npos) << webmail;
  EXPECT_EQ(webmail.find("#ff0000"), std::string::npos) << webmail;

  // A click on the address's text (past the record's picture) opens exactly that address.
  const Cell cell = AddressCell(report, address);
  ASSERT_GT(cell.width, 0) << report;
  Click(window, cell.x + 16 + 6, cell.middle);
  ASSERT_TRUE(WaitFor([&] { return LogExists("xdg-open.log"); }, 10s)) << run_->ErrorOutput();
  EXPECT_EQ(ReadLog("xdg-open.log"), address + "\n");
  Screenshot("2-after-click");
  // A click right of the address's text opens nothing; the click after it, on the text of the
  // other row's address, opens that one only.
  std::filesystem::remove(root_ + "/xdg-open.log");
  Click(window, cell.x + cell.width - 8, cell.middle);
  Screenshot("3-beside-the-text");
  const Cell other = AddressCell(report, "https://old.example/");
  Click(window, other.x + 16 + 6, other.middle);
  ASSERT_TRUE(WaitFor([&] { return LogExists("xdg-open.log"); }, 10s)) << run_->ErrorOutput();
  EXPECT_EQ(ReadLog("xdg-open.log"), "https://old.example/\n");
  EndsCleanly(*run_);
}

TEST_F(MainWindowCommandsE2eTest, ExpiredRowsAreRedAndAClickOnAnAddressOpensExactlyThat) {
  ColoursAndAddressClick();
}

// The click area follows the text at another scale too.
TEST_F(MainWindowCommandsE2eTest, AtOneAndAHalfTimesTheSizeTheAddressStillOpensOnAClick) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  ColoursAndAddressClick();
}

TEST_F(MainWindowCommandsE2eTest, AProgramTargetAsksWithTheExactCommandAndRunsWithoutAShell) {
  const std::string canary = root_ + "/canary";
  const std::string target =
      "\"" + root_ + "/bin/record-tool\" one \"two words\" a;b $(touch " + canary + ")";
  WriteDatabase({{"Tool", target, 0}});
  const std::string window = StartAndOpen();
  ASSERT_FALSE(window.empty());
  const std::string report = ListShows(target);
  Screenshot("1-program-address");
  const Cell cell = AddressCell(report, target);
  Click(window, cell.x + 16 + 6, cell.middle);
  const std::string box = WaitForWindow("Confirmation");
  ASSERT_FALSE(box.empty()) << run_->ErrorOutput();
  Screenshot("2-question");
  // The focus from the default No to Yes; the text is read from there.
  SendKeys(box, "shift+Tab");
  const std::string text = BoxText(box);
  const std::string command =
      root_ + "/bin/record-tool one 'two words' 'a;b' '$(touch' '" + canary + ")'";
  EXPECT_NE(text.find("Do you want to start the program \"" + root_ + "/bin/record-tool\"?"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Command: " + command), std::string::npos) << text;
  EXPECT_FALSE(LogExists("tool.log")) << "nothing runs before the answer";
  SendKeys(box, "Tab space");
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  ASSERT_TRUE(WaitFor([&] { return LogExists("tool.log"); }, 10s)) << run_->ErrorOutput();
  EXPECT_EQ(ReadLog("tool.log"), "one\ntwo words\na;b\n$(touch\n" + canary + ")\n");
  EXPECT_FALSE(std::filesystem::exists(canary)) << "no shell read the arguments";
  EXPECT_FALSE(LogExists("xdg-open.log"));
  Screenshot("3-after-yes");
  EndsCleanly(*run_);
}

}  // namespace
}  // namespace pelorin::e2e
