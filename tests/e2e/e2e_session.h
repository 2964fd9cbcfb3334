#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin::e2e {

using namespace std::chrono_literals;

// A run of a command line; the exit code and what it wrote to standard output.
struct CommandOutput {
  int exit_code = -1;
  std::string out;
};
CommandOutput RunCommand(const std::string& command_line);
// `text` as one word of a command line (in single quotes).
std::string ShellQuoted(const std::string& text);

// The name of a scenario run at the interface scale of its parameter ("1", "1.5").
inline std::string ScaleName(const ::testing::TestParamInfo<const char*>& param_info) {
  return std::string(param_info.param) == "1" ? "OneX" : "OneAndAHalfX";
}

// Waits for a condition with a bounded poll; false when it did not come within `timeout`.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// One run of the program under test, with its own environment and standard error in a file.
class ProgramRun {
 public:
  ProgramRun(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment, const std::string& err_file,
             std::optional<uid_t> as_user = std::nullopt);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit code once the run ended within `timeout`; nullopt while it still runs.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  bool Running();
  void Signal(int signal_number);
  std::string ErrorOutput() const;
  // The program's windows as text (the format is in src/gui/state_report.h), asked of the
  // program now: nullopt when the run has no report file (the environment variable
  // PELORIN_STATE_REPORT was not given) or did not answer within `timeout`.
  std::optional<std::string> AskStateReport(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::string err_file_;
  std::string report_file_;
  uint64_t last_report_ = 0;
};

// The client size of a window as its builder gives it, before the interface scaling.
struct WindowLayout {
  int width;
  int height;
};

// Every test: an X server shared by the test program, and folders of its own for the settings,
// the databases and the runtime files (the instance socket).
class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program with these parameters.
  ProgramRun& Start(const std::vector<std::string>& parameters = {});
  // The program's windows, controls, tree nodes, list rows and states as text, as `run` reports
  // them now (the format is in src/gui/state_report.h); fails the test and returns "" when it
  // does not answer. Assertions read this, never pixels.
  std::string StateReport(ProgramRun& run);
  // Asks `run` for its report until `condition` holds for it (at most `timeout`); the last
  // report, and a test failure naming `what` with that report when it never held.
  std::string WaitForState(ProgramRun& run,
                           const std::function<bool(const std::string&)>& condition,
                           const std::string& what, std::chrono::milliseconds timeout = 20s);
  // Whether `report` has a line that contains every one of `parts` (in any order), such as
  // {"node \"1 - Same\"", "selected"}.
  static bool HasLine(const std::string& report, const std::vector<std::string>& parts);
  // `text` as the report quotes it: in double quotes, with backslash escapes.
  static std::string Quoted(const std::string& text);
  // The first cells of the list rows of `report`, in order (their quoting not undone).
  static std::vector<std::string> RowTitles(const std::string& report);

  // Waits for the main window of `run` and for its first paint, after which the tree is filled
  // and takes keys; the window's id, or "" (the test has failed) when either did not come.
  std::string WaitForMainWindow(ProgramRun& run);
  // Starts the program with these parameters (the run in `run`) and waits for its main window
  // as WaitForMainWindow does.
  std::string StartMainWindow(ProgramRun*& run, const std::vector<std::string>& parameters = {});
  // Waits until a visible window with exactly this title exists; its X window id, or "" after
  // `timeout`.
  std::string WaitForWindow(const std::string& title, std::chrono::milliseconds timeout = 20s);
  // Waits until no visible window has this title.
  bool WaitWindowGone(const std::string& title, std::chrono::milliseconds timeout = 10s);
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry WindowGeometry(const std::string& window);
  std::string WindowTitle(const std::string& window);
  // Gives the window the keyboard focus and types the keys (xdotool names: "Return", "alt+f").
  void SendKeys(const std::string& window, const std::string& keys);
  // A PNG of the whole screen beside the test output, named after the test; returns its path.
  std::string Screenshot(const std::string& name);
  // The xdotool key names that type `text` (letters, digits and spaces).
  static std::string Typed(const std::string& text);
  // The text of the message box `window`: its text is selected and copied like a user would.
  std::string BoxText(const std::string& window);
  // How many pixels two screenshots differ in (0: alike).
  static long PixelsDiffering(const std::string& a, const std::string& b);
  // A screenshot once the screen stands still (two shots alike), so that a menu that is
  // closing or a window that is still being drawn is not what it shows.
  std::string SettledScreenshot(const std::string& name);
  // Sends `keys` to `window` again every 2 s until a window titled `title` appears (at most
  // 30 s): commands on the tree find nothing until it is filled, just after the first paint.
  // The window's id, empty when none came.
  std::string KeysUntilWindow(const std::string& window, const std::string& keys,
                              const std::string& title);
  // Expands the selected database node with Right and answers its password dialog; fails the
  // test (fatally) when the dialog does not come or does not go.
  void ExpandWithPassword(const std::string& main, const std::string& password, ProgramRun& run);
  // Ends the run the normal way (SIGTERM); it must leave with 0 and without a sanitizer report.
  static void EndsCleanly(ProgramRun& run);

  // Runs a command line of the X tools (xdotool, xprop, wmctrl...) on the test's display; what
  // it wrote to standard output (its errors are dropped).
  std::string X11(const std::string& command);
  // The open popup menu of the program: a visible window of its class other than the main
  // window `main` (none given: any), taller than the tray icon's own window; waited for up to
  // 5 s, all zero when none came.
  Geometry MenuPopup(const std::string& main = {});
  // Runs xdotool with these arguments on the test's display (keys go to whatever has the focus,
  // a menu or a list that dropped down included).
  void Xdo(const std::string& arguments);
  // A click at a point of a window given in the window's own layout (its client size before
  // the interface scaling): the window's size on the screen tells the scale of each axis.
  void ClickAt(const std::string& window, WindowLayout layout, int x, int y, int button = 1);

  std::map<std::string, std::string> environment_;
  std::string root_, runtime_, socket_path_;
  std::vector<std::unique_ptr<ProgramRun>> runs_;
  // Runs started by the test so far: each has files of its own even after runs_ was emptied.
  size_t started_ = 0;
};

// A scenario run at the interface scale of its parameter ("1", "1.5"; named by ScaleName).
class ScaledE2eTest : public E2eTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped()) return;
    environment_["QT_SCALE_FACTOR"] = GetParam();
  }
  double Scale() const { return std::stod(GetParam()); }
};

}  // namespace pelorin::e2e
