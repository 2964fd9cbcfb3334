#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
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
  // The program's windows as text (the format is in src/gui/forms/state_report.h), asked of the
  // program now: nullopt when the run has no report file (the environment variable
  // PELORIN_STATE_REPORT was not given) or did not answer within `timeout`.
  std::optional<std::string> AskStateReport(std::chrono::milliseconds timeout);
  bool HasStateReport() const { return !report_file_.empty(); }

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
  // A failed test keeps what its runs wrote to standard error and their last state reports in
  // logs/ beside the screenshots.
  void TearDown() override;

  // Starts the program with these parameters.
  ProgramRun& Start(const std::vector<std::string>& parameters = {});
  // Starts `program` (a copy of the program elsewhere, or its launcher under another name) with
  // these parameters, in the test's environment and with a state report of its own.
  ProgramRun& StartProgram(const std::string& program,
                           const std::vector<std::string>& parameters = {});
  // The same in another environment (the test's with some of its folders elsewhere), and with
  // `as_user` given, as that user (its group the same number).
  ProgramRun& StartProgram(const std::string& program, const std::vector<std::string>& parameters,
                           const std::map<std::string, std::string>& environment,
                           std::optional<uid_t> as_user = std::nullopt);
  // The program's windows, controls, tree nodes, list rows and states as text, as `run` reports
  // them now (the format is in src/gui/forms/state_report.h); fails the test and returns "" when it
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
  // The lines of `report` that belong to the window with this caption (its own line and those
  // of its controls); "" when it reports no such window.
  static std::string WindowPart(const std::string& report, const std::string& caption);
  // The first line of `report` that contains every one of `parts`; "" when none does.
  static std::string LineWith(const std::string& report, const std::vector<std::string>& parts);
  // Where the item of a report line stands in its window (its at=), in the window's own
  // coordinates; all zero when the line gives no place (the item is not shown).
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
  };
  static Place PlaceOf(const std::string& line);
  // A point of a window's own coordinates (as the report gives them) on the X screen: the
  // window's position plus the point at the interface scaling of the run (QT_SCALE_FACTOR).
  struct Point {
    int x = 0, y = 0;
  };
  Point OnScreen(const std::string& window, int x, int y);
  // The first cells of the list rows of `report`, in order (their quoting not undone).
  static std::vector<std::string> RowTitles(const std::string& report);

  // Waits until `run` reports its window with this caption shown and no modal window over it
  // (none made after it is shown): until then the window's modal child, which may still be
  // closing, takes the clicks meant for it.
  void WaitUntilTakesInput(ProgramRun& run, const std::string& caption);
  // Waits until `run` edits an item's text in place (the box over a tree or list that holds
  // `text` has the keyboard): keys typed before would go to the tree or list itself.
  void WaitForLabelEditor(ProgramRun& run, const std::string& text);
  // Waits for the main window of `run` and for its first paint, after which the tree is filled
  // and takes keys; the window's id, or "" (the test has failed) when either did not come.
  std::string WaitForMainWindow(ProgramRun& run);
  // Starts the program with these parameters (the run in `run`) and waits for its main window
  // as WaitForMainWindow does.
  std::string StartMainWindow(ProgramRun*& run, const std::vector<std::string>& parameters = {});
  // Waits until a visible window with exactly this title exists; its X window id, or "" after
  // `timeout`. A window of one of the test's runs is also waited for (at most 5 s more) until
  // that run makes it its active window, when another of its windows was active: keys typed
  // before would go to that other window.
  std::string WaitForWindow(const std::string& title, std::chrono::milliseconds timeout = 20s);
  // Waits until no visible window has this title, and the newest run that still runs no longer
  // reports a window of this caption shown (so that the windows under a modal one take input
  // again).
  bool WaitWindowGone(const std::string& title, std::chrono::milliseconds timeout = 10s);
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry WindowGeometry(const std::string& window);
  std::string WindowTitle(const std::string& window);
  // Types `text` into the one-line edit of `window` that has the keyboard, and waits until `run`
  // reports that edit holding it: a loaded machine may lose a typed key, so the edit is emptied
  // and the text typed again (three tries). Fails the test when the edit never holds it.
  void TypeInto(ProgramRun& run, const std::string& window, const std::string& text);
  // Gives the window the keyboard focus and types the keys (xdotool names: "Return", "alt+f").
  void SendKeys(const std::string& window, const std::string& keys);
  // A PNG of the whole screen beside the test output, named after the test; returns its path.
  std::string Screenshot(const std::string& name);
  // The xdotool key names that type `text` (letters, digits and spaces).
  static std::string Typed(const std::string& text);
  // The text of the message box `window`: its text is selected and copied like a user would.
  std::string BoxText(const std::string& window);
  // A screenshot once the program stands still: the newest run that still runs reports the
  // same state twice in a row (a menu that is closing or a window that is being filled is not
  // what the picture shows). Fails the test when it never stands still.
  std::string SettledScreenshot(const std::string& name);
  // Asks `run` for its report until two reports in a row are alike; the last one.
  std::string WaitForStillState(ProgramRun& run, std::chrono::milliseconds timeout = 20s);
  // Sends `keys` to `window` again every 2 s until a window titled `title` appears (at most
  // 30 s): commands on the tree find nothing until it is filled, just after the first paint.
  // The window's id, empty when none came.
  std::string KeysUntilWindow(const std::string& window, const std::string& keys,
                              const std::string& title);
  // Expands the selected database node with Right and answers its password dialog; fails the
  // test (fatally) when the dialog does not come or does not go.
  void ExpandWithPassword(const std::string& main, const std::string& password, ProgramRun& run);
  // Ends the run the normal way (SIGTERM; a question about unsaved changes answered No); it must
  // leave with 0 and without a sanitizer report.
  void EndsCleanly(ProgramRun& run);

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
  // Clicks the middle of the button captioned `button` in the window `window` (captioned
  // `caption`), where `run` reports it, until the window is gone: a click that a loaded
  // machine lost is made again (three at most) while the program still shows the window.
  bool ClickUntilGone(ProgramRun& run, const std::string& window, const std::string& caption,
                      const std::string& button);
  // A click at a point of a window given in the window's own layout (its client size before
  // the interface scaling): the window's size on the screen tells the scale of each axis.
  void ClickAt(const std::string& window, WindowLayout layout, int x, int y, int button = 1);
  // A click on the item of a report line (its at=) in `window`: 10 points into it (a check
  // box's box, a row's first cell), or in its middle when it is narrower. False when the line
  // gives no place (the item is not shown).
  bool ClickItem(const std::string& window, const std::string& line);

  // A file name for something of the running test: "<suite>.<test>-<suffix>", with the
  // characters that paths and shells take replaced by "_".
  static std::string FileNameOfTest(const std::string& suffix);

  std::map<std::string, std::string> environment_;
  std::string root_, runtime_, socket_path_;
  std::vector<std::unique_ptr<ProgramRun>> runs_;
  // Runs started by the test so far: each has files of its own even after runs_ was emptied.
  size_t started_ = 0;
  // The run started last that still runs, or nullptr.
  ProgramRun* NewestRunning();
  // The run of the test that made the X window `window` and still runs, or nullptr.
  ProgramRun* RunOfWindow(const std::string& window);

 private:
  // logs/ beside the screenshots: what failed tests' runs wrote.
  static std::filesystem::path LogsFolder();
  void KeepProgramOutput();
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
  // A screenshot once the screen stands still, named with the scale.
  std::string ScaledShot(const std::string& name) {
    return SettledScreenshot(std::string(GetParam()) + "x-" + name);
  }
};

}  // namespace pelorin::e2e
