// The record list as a user sees and clicks it: an expired record is drawn red, web addresses
// blue; a click on a web address hands exactly that address to the desktop's opener (a recording
// "xdg-open" first on PATH); a program named by a record is started only after the user saw the
// exact command and said Yes, and then without a shell (";" and "$(...)" arrive verbatim).
#include <sys/stat.h>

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
#include "platform/date_time.h"

namespace pelorin::e2e {
namespace {

constexpr char kDatabasePassword[] = "links password";

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};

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

  static void WriteScript(const std::string& path, const std::string& log) {
    std::ofstream script(path);
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log
           << ".part'\nmv '" << log << ".part' '" << log << "'\n";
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
    url->SetWidth(300);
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

  // Where pixels of this colour (within a small tolerance) stand inside `area` of a screenshot.
  static Box ColourBox(const std::string& shot, const std::string& colour, const Box& area) {
    const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    const CommandOutput out =
        RunCommand("convert '" + shot + "' -crop " + crop +
                   " +repage -fuzz 12% -fill black +opaque '" + colour + "' -fill white -opaque '" +
                   colour + "' -format '%[fx:maxima.r] %@' info: 2>/dev/null");
    Box box;
    double any = 0;
    char geometry[64] = {};
    if (std::sscanf(out.out.c_str(), "%lf %63s", &any, geometry) != 2 || any <= 0) return box;
    if (std::sscanf(geometry, "%dx%d+%d+%d", &box.width, &box.height, &box.x, &box.y) != 4) {
      return {};
    }
    box.x += area.x;
    box.y += area.y;
    return box;
  }
  // The record list's part of the main window: right of the tree, below the toolbar.
  Box ListArea(const std::string& window) {
    const Geometry g = WindowGeometry(window);
    return Box{g.x + g.width / 3, g.y + 50, g.width * 2 / 3 - 20, g.height / 2};
  }

  std::string ReadLog(const std::string& name) {
    std::ifstream in(root_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool LogExists(const std::string& name) { return std::filesystem::exists(root_ + "/" + name); }

  void Click(const Box& box) {
    RunCommand(Display() + "xdotool mousemove --sync " + std::to_string(box.x + 3) + " " +
               std::to_string(box.y + box.height / 2) + " click 1");
  }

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
  Box red, blue;
  std::string shot;
  ASSERT_TRUE(WaitFor(
      [&] {
        shot = Screenshot("1-colours");
        red = ColourBox(shot, "rgb(255,0,0)", ListArea(window));
        blue = ColourBox(shot, "rgb(0,0,255)", ListArea(window));
        return !red.Empty() && !blue.Empty();
      },
      10s))
      << "red " << red.width << "x" << red.height << ", blue " << blue.width << "x" << blue.height
      << " in " << shot;
  // The expired row is red across its columns, its address too; the other row's address blue.
  const Box list = ListArea(window);
  const int title_x = blue.x + blue.width + 40;
  EXPECT_FALSE(ColourBox(shot, "rgb(255,0,0)",
                         Box{title_x, red.y, list.x + list.width - title_x, red.height})
                   .Empty())
      << "the expired row's title is red as well";
  EXPECT_TRUE(blue.y >= red.y + red.height || blue.y + blue.height <= red.y)
      << "the blue address lies in its own row";

  Click(blue);
  ASSERT_TRUE(WaitFor([&] { return LogExists("xdg-open.log"); }, 10s)) << run_->ErrorOutput();
  EXPECT_EQ(ReadLog("xdg-open.log"), address + "\n");
  Screenshot("2-after-click");
  // A click right of the address's text opens nothing.
  std::filesystem::remove(root_ + "/xdg-open.log");
  Click(Box{blue.x + blue.width + 20, blue.y, 1, blue.height});
  Screenshot("3-beside-the-text");
  EXPECT_FALSE(WaitFor([&] { return LogExists("xdg-open.log"); }, 2s));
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
  Box blue;
  std::string shot;
  ASSERT_TRUE(WaitFor(
      [&] {
        shot = Screenshot("1-program-address");
        blue = ColourBox(shot, "rgb(0,0,255)", ListArea(window));
        return !blue.Empty();
      },
      10s))
      << shot;
  Click(blue);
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
