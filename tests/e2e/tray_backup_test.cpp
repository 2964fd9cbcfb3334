// The tray, backup and restore as a user meets them on a desktop with a window manager and a
// notification area (openbox and trayer, started for each scenario): a database backed up to a
// file chosen in the file dialog and restored over the original, which then opens with the
// backed-up content; the window minimised to the tray and brought back by a double click of the
// icon; and, with "Close application to the system tray", the close button hiding the program,
// whose tray menu's "E&xit" then ends it.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings/registry.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kPassword = "e2e password";

class TrayBackupTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped()) return;
    const std::string openbox = Which("openbox");
    const std::string trayer = Which("trayer");
    if (openbox.empty() || trayer.empty() || Which("wmctrl").empty()) {
      GTEST_SKIP() << "openbox, trayer or wmctrl is not installed";
    }
    // The window manager first (the tray host docks with it), then the tray host.
    desktop_.push_back(std::make_unique<ProgramRun>(
        std::vector<std::string>{openbox, "--sm-disable"}, environment_, root_ + "/wm.txt"));
    ASSERT_TRUE(WaitFor(
        [&] {
          return X11("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        },
        10s));
    if (!WithTrayHost()) return;
    // A tray host started while the window manager still settles may stay unmapped: it gets
    // a few tries.
    for (int attempt = 0; attempt < 4 && panel_.empty(); ++attempt) {
      if (attempt > 0) desktop_.pop_back();
      desktop_.push_back(std::make_unique<ProgramRun>(
          std::vector<std::string>{trayer, "--edge", "bottom", "--align", "right", "--widthtype",
                                   "pixel", "--width", "120", "--height", "28", "--transparent",
                                   "false", "--SetDockType", "true"},
          environment_, root_ + "/tray.txt"));
      panel_ = WaitForWindow("panel", 5s);
    }
    ASSERT_FALSE(panel_.empty()) << "the tray host did not start: "
                                 << desktop_.back()->ErrorOutput();
  }
  // The scenarios of a desktop without notification area leave the tray host out.
  virtual bool WithTrayHost() const { return true; }
  void TearDown() override {
    runs_.clear();
    desktop_.clear();
    E2eTest::TearDown();
  }

  // The full path of a program on PATH, "" when there is none.
  static std::string Which(const std::string& program) {
    std::string path = RunCommand("command -v " + program).out;
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    return path;
  }
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }
  std::string Sha(const std::string& path) { return RunCommand("sha256sum < '" + path + "'").out; }
  std::string Shot(const std::string& name) {
    return Screenshot(std::to_string(++shots_) + "-" + name);
  }

  // "Vault" with the folders "Bank" and "Mail".
  void WriteVault() { e2e::WriteVault(File(), kPassword); }
  // The names of the top folders of the database file, as the engine reads them.
  static std::string FolderNames(const std::string& file) {
    TPwdBase base;
    base.SetFileName(file);
    base.Open(kPassword);
    std::string names;
    for (int32_t i = 0; i < base.GetItems()->Count(); ++i) {
      if (auto* folder = dynamic_cast<TPwdFolder*>(base.GetItems()->GetItem(i))) {
        names += folder->Name() + ";";
      }
    }
    return names;
  }
  void SetOption(const std::string& name, uint32_t value) {
    ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
    registry::SetValue(RegistryRoot::CurrentUser, "Software\\Brevanta\\Pelorin",
                       RegValue::Integer(name, value));
  }

  void OpenVault(const std::string& main) {
    // Until the tree is filled, just after the first paint, Right finds nothing to expand.
    const std::string dialog = KeysUntilWindow(main, "Right", "Enter password");
    ASSERT_FALSE(dialog.empty()) << run_->ErrorOutput();
    X11("xdotool windowfocus --sync " + dialog + " type --delay 10 '" + kPassword + "'");
    SendKeys(dialog, "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password"));
  }

  void Click(int x, int y, int button = 1, int repeat = 1) {
    X11("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click " +
        "--repeat " + std::to_string(repeat) + " --delay 80 " + std::to_string(button));
  }
  // The "Database" menu opened from the keyboard, then the item at `part` of its height clicked.
  void DatabaseMenuItem(const std::string& main, double part) {
    SendKeys(main, "alt+d");
    const Geometry menu = MenuPopup(main);
    ASSERT_GT(menu.height, 0) << "the menu did not open";
    Shot("database-menu");
    Click(menu.x + menu.width / 4, menu.y + static_cast<int>(menu.height * part));
  }
  // The program's icon in the tray host's panel, where the program says it stands once the
  // panel has taken it.
  void ClickTrayIcon(int button, int repeat) {
    const std::string report = WaitForState(
        *run_,
        [](const std::string& r) {
          return HasLine(r, {"window ", "class=QSystemTrayIconSys", "geometry="});
        },
        "the tray icon is not shown");
    const std::string line = LineWith(report, {"class=QSystemTrayIconSys"});
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("geometry="), "geometry=%d,%d,%dx%d", &x, &y,
                          &width, &height),
              4)
        << line;
    const auto scale = environment_.find("QT_SCALE_FACTOR");
    const double factor = scale == environment_.end() ? 1.0 : std::stod(scale->second);
    Click(static_cast<int>((x + width / 2) * factor), static_cast<int>((y + height / 2) * factor),
          button, repeat);
  }
  bool Hidden() { return WaitWindowGone("Pelorin"); }

  // Types a full path into the file dialog's name box and accepts it.
  void ChooseFile(const std::string& title, const std::string& path) {
    const std::string dialog = WaitForWindow(title);
    ASSERT_FALSE(dialog.empty()) << run_->ErrorOutput();
    Shot("file-dialog");
    SendKeys(dialog, "ctrl+a");
    X11("xdotool windowfocus --sync " + dialog + " type --delay 5 '" + path + "'");
    SendKeys(dialog, "Return");
    ASSERT_TRUE(WaitWindowGone(title));
  }
  // The information box's text; it is closed with Return.
  std::string InformationBox() {
    const std::string box = WaitForWindow("Information");
    EXPECT_FALSE(box.empty()) << run_->ErrorOutput();
    if (box.empty()) return {};
    Shot("information");
    const std::string text = BoxText(box);
    SendKeys(box, "Return");
    EXPECT_TRUE(WaitWindowGone("Information"));
    return text;
  }
  std::vector<std::unique_ptr<ProgramRun>> desktop_;
  std::string panel_;
  ProgramRun* run_ = nullptr;
  int shots_ = 0;
};

// Where "Backup..." and "Restore..." lie in the "Database" menu, as parts of its height: the
// middles of the ninth and tenth of its thirteen items (22 pixels each), after three of its
// five separators (12 pixels each), in a frame of 344 pixels at the scale of 1. Parts of the
// height hold at any scale.
constexpr double kBackupRow = 192.0 / 344.0;
constexpr double kRestoreRow = 214.0 / 344.0;

TEST_F(TrayBackupTest, ABackupToAChosenFileIsRestoredOverTheOriginal) {
  WriteVault();
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  OpenVault(main);
  const std::string backup = root_ + "/home/vault copy.zqb";

  DatabaseMenuItem(main, kBackupRow);
  ChooseFile("Choose location for Vault backup", backup);
  EXPECT_EQ(InformationBox(), "The database 'Vault' was successfully backed up as " + backup);
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_EQ(Sha(backup), Sha(File()));

  // A change after the backup: the first folder ("Bank") deleted and saved.
  SendKeys(main, "Down Delete");
  const std::string confirm = WaitForWindow("Confirmation");
  ASSERT_FALSE(confirm.empty()) << run_->ErrorOutput();
  SendKeys(confirm, "shift+Tab space");
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  SendKeys(main, "ctrl+s");
  ASSERT_TRUE(WaitFor([&] { return Sha(File()) != Sha(backup); }, 10s));
  EXPECT_EQ(FolderNames(File()), "Mail;");

  DatabaseMenuItem(main, kRestoreRow);
  ChooseFile("Choose file to restore from", backup);
  const std::string restore = WaitForWindow("Database restore");
  ASSERT_FALSE(restore.empty()) << run_->ErrorOutput();
  Shot("restore-dialog");
  SendKeys(restore, "Return");  // "Restore backup over existing database" is chosen
  ASSERT_TRUE(WaitWindowGone("Database restore"));
  EXPECT_EQ(InformationBox(), "Vault was successfully restored from backup.");
  EXPECT_EQ(Sha(File()), Sha(backup));
  EXPECT_EQ(FolderNames(File()), "Mail;Bank;");

  // The program opens the restored file: both folders are back in the tree.
  Shot("restored-closed");
  OpenVault(main);
  WaitForState(
      *run_,
      [](const std::string& r) {
        return HasLine(r, {"node \"Mail\""}) && HasLine(r, {"node \"Bank\""});
      },
      "the restored database does not show both folders");
  Shot("restored-opened");
  EndsCleanly(*run_);
}

TEST_F(TrayBackupTest, MinimisedToTheTrayAndBroughtBackByTheIcon) {
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  Shot("with-tray-icon");
  X11("xdotool windowminimize " + main);
  ASSERT_TRUE(Hidden()) << "the window did not go to the tray";
  Shot("in-the-tray");
  ClickTrayIcon(1, 2);
  EXPECT_FALSE(WaitForWindow("Pelorin", 10s).empty()) << run_->ErrorOutput();
  Shot("back-from-the-tray");
  EXPECT_NE(X11("xprop -id " + WaitForWindow("Pelorin") + " WM_STATE").find("Normal"),
            std::string::npos);
  EndsCleanly(*run_);
}

// Maximised, minimised to the tray and brought back by the icon or by a second start: the window
// comes back maximised each time.
TEST_F(TrayBackupTest, AMaximisedWindowComesBackMaximisedFromTheTray) {
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  X11("wmctrl -i -r " + main + " -b add,maximized_vert,maximized_horz");
  const auto maximised = [](const std::string& report) {
    return HasLine(report, {"window \"Pelorin", "state=maximized"}) &&
           !HasLine(report, {"window \"Pelorin", " hidden"});
  };
  WaitForState(*run_, maximised, "the window is not maximised");
  Shot("maximised");
  struct Way {
    const char* name;
    std::function<void()> back;
  };
  const Way ways[] = {
      {"the icon's double click", [&] { ClickTrayIcon(1, 2); }},
      {"a second start", [&] { EXPECT_TRUE(Start().WaitExit(20s).has_value()); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    X11("xdotool windowminimize " + WaitForWindow("Pelorin"));
    ASSERT_TRUE(Hidden()) << "the window did not go to the tray";
    WaitForState(
        *run_,
        [](const std::string& report) {
          return HasLine(report, {"window \"Pelorin", "hidden"});
        },
        "the window is not hidden");
    // A double click that a busy machine took for two clicks is given again, as a user would.
    ASSERT_TRUE(WaitFor(
        [&] {
          way.back();
          return !WaitForWindow("Pelorin", 4s).empty();
        },
        20s))
        << run_->ErrorOutput();
    const std::string report =
        WaitForState(*run_, maximised, "the window did not come back maximised");
    Shot(std::string("back-maximised-by-") + (way.name[0] == 't' ? "icon" : "second-start"));
    // Maximised on the screen there is: as wide as the screen.
    const Geometry g = WindowGeometry(WaitForWindow("Pelorin"));
    EXPECT_GE(g.width, 1200) << report;
  }
  EndsCleanly(*run_);
}

// The program's icon in the window's title bar and in the notification area, at 1x and 1.5x:
// the window offers the icon at every size, and the notification area's icon has the size of
// its place there.
class TrayIconScaleTest : public TrayBackupTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TrayBackupTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    environment_["QT_SCALE_FACTOR"] = GetParam();
  }
};

TEST_P(TrayIconScaleTest, TheProgramsIconShowsInTheTitleBarAndTheTray) {
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  const std::string report = WaitForState(
      *run_,
      [](const std::string& now) {
        return HasLine(now, {"class=QSystemTrayIconSys", "geometry="});
      },
      "the notification area shows no icon of the program");
  // The icon offered to the window manager at every size the program has, up to the 128
  // pixels that Qt hands over (the 256 pixels are for the menu's entry), in the screen's pixels.
  const std::string sizes = RunCommand("DISPLAY=" + environment_["DISPLAY"] + " xprop -id " + main +
                                       " _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)'")
                                .out;
  const double scale = std::stod(GetParam());
  for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
    const std::string pixels = std::to_string(static_cast<int>(size * scale));
    EXPECT_NE(sizes.find("Icon (" + pixels + " x " + pixels + ")"), std::string::npos)
        << size << "\n"
        << sizes;
  }
  // The tray icon's window is the place the notification area gave it.
  const size_t tray = report.find("class=QSystemTrayIconSys");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + report.find("geometry=", tray), "geometry=%d,%d,%dx%d", &x,
                        &y, &width, &height),
            4)
      << report;
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  RecordProperty("tray_icon_place", std::to_string(width) + "x" + std::to_string(height));
  Shot(std::string(GetParam()) + "x-title-and-tray");
  // The about box shows the icon as its logo.
  SendKeys(main, "alt+h");
  SendKeys(main, "a");
  const std::string about = WaitForWindow("About");
  ASSERT_FALSE(about.empty()) << run_->ErrorOutput();
  SettledScreenshot(std::string(GetParam()) + "x-about-box");
  SendKeys(about, "Escape");
  EXPECT_TRUE(WaitWindowGone("About"));
  EndsCleanly(*run_);
}

INSTANTIATE_TEST_SUITE_P(Scales, TrayIconScaleTest, ::testing::Values("1", "1.5"), ScaleName);

TEST_F(TrayBackupTest, TheCloseButtonHidesToTheTrayAndTheTrayMenuExits) {
  SetOption("CloseToTray", 1);
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  // What the title bar's close button sends.
  X11("wmctrl -c Pelorin");
  ASSERT_TRUE(Hidden()) << "the close did not go to the tray";
  EXPECT_TRUE(run_->Running());
  // A user reaches for the tray once the window has gone; on a loaded machine the desktop's word
  // that the program lost the focus can come later still, and Qt then shuts a menu opened
  // before it. The click waits for that word.
  WaitForState(
      *run_, [](const std::string& r) { return HasLine(r, {"application inactive"}); },
      "the program stays the active application with its window hidden");
  ClickTrayIcon(3, 1);
  WaitForState(
      *run_, [](const std::string& r) { return r.find("\npopup ") != std::string::npos; },
      "the tray menu did not open");
  const Geometry menu = MenuPopup();
  ASSERT_GT(menu.height, 0) << "the tray menu did not open";
  Shot("tray-menu");
  // "&Open", a separator, "E&xit".
  Click(menu.x + 30, menu.y + menu.height - 12);
  const auto code = run_->WaitExit(20s);
  ASSERT_TRUE(code.has_value()) << "E&xit did not end the program";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(run_->ErrorOutput().find("Sanitizer"), std::string::npos) << run_->ErrorOutput();
}

class NoTrayAreaTest : public TrayBackupTest {
 protected:
  bool WithTrayHost() const override { return false; }
  // The window manager's state of the window: "Normal", "Iconic" or "" (withdrawn: hidden).
  std::string WmState(const std::string& window) {
    const std::string out = X11("xprop -id " + window + " WM_STATE");
    for (const char* state : {"Normal", "Iconic"}) {
      if (out.find(std::string("window state: ") + state) != std::string::npos) return state;
    }
    return {};
  }
};

// Without a notification area a hidden window could not be brought back: closing (and
// minimising) keeps the window minimised on the task bar, and a second start restores it.
TEST_F(NoTrayAreaTest, TheCloseButtonMinimisesToTheTaskBar) {
  SetOption("CloseToTray", 1);
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  X11("wmctrl -c Pelorin");
  ASSERT_TRUE(WaitFor([&] { return WmState(main) == "Iconic"; }, 10s)) << WmState(main);
  EXPECT_TRUE(run_->Running());
  ProgramRun& second = Start();
  EXPECT_TRUE(second.WaitExit(20s).has_value());
  EXPECT_TRUE(WaitFor([&] { return WmState(main) == "Normal"; }, 10s)) << WmState(main);
  Shot("restored-by-a-second-start");
  EndsCleanly(*run_);
}

}  // namespace
}  // namespace pelorin::e2e
