/*
 * Drives the real program on a virtual X server as a user would, and reads back what its windows
 * hold. One X server serves the whole test program, while SetUp gives each test its own folder
 * tree and environment, which the started runs then use. Input and screenshots go through shell
 * tools; the state of the windows comes from the program itself, which answers SIGUSR1 by writing
 * a numbered text report that the helpers search line by line. Nearly everything waits by polling
 * a condition until a time limit. The runs are owned by the fixture, and TearDown ends them before
 * it deletes the folder they work in.
 */
#include "e2e/e2e_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "gui/forms/state_report.h"
#include "support/xvfb_server.h"

// POSIX leaves it to the program to declare this variable. The constructor of ProgramRun reads it
// for the inherited environment.
extern char** environ;

namespace pelorin::e2e {

namespace {

// Inside single quotes the shell knows no escape, so a quote in the text closes the string, adds
// an escaped quote and opens the string again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The && chain gives exit code 0 only when each of the five tools is found.
bool ToolsInstalled() {
  return RunCommand(
             "command -v Xvfb && command -v xdotool && command -v xwininfo && "
             "command -v xprop && command -v import")
             .exit_code == 0;
}

// The X server of the test program, stopped when the program ends.
class XServer : public ::testing::Environment {
 public:
  // Set before main() by the initialiser of `registered`, so SetUp of a test can rely on it.
  static XServer* instance;
  std::string display;

  void SetUp() override {
    // `display` then stays empty, which is the sign for E2eTest::SetUp to skip the test.
    if (!ToolsInstalled()) return;
    // An X server by default resets itself when its last client leaves, and the tools run here are
    // clients that come and go within one call.
    server_.Start(test::XvfbServer::Reset::kNever);
    display = server_.Display();
  }
  void TearDown() override { server_.Stop(); }

 private:
  test::XvfbServer server_;
};
// This null is a constant initialiser, so it is in place before `registered` is computed and
// cannot overwrite the pointer stored there.
XServer* XServer::instance = nullptr;

// The variable exists for the side effect of its initialiser: the environment has to be registered
// before the tests are run. GoogleTest takes ownership of the object and deletes it, so nothing
// here may do so.
[[maybe_unused]] const bool registered = [] {
  XServer::instance = new XServer;
  ::testing::AddGlobalTestEnvironment(XServer::instance);
  return true;
}();

}  // namespace

std::string ShellQuoted(const std::string& text) { return Quote(text); }

// Runs the line through the shell and blocks until it has ended. Standard error is not captured,
// so callers that don't want it in the test's output add a redirection of their own.
CommandOutput RunCommand(const std::string& command_line) {
  CommandOutput result;
  FILE* pipe = ::popen(command_line.c_str(), "r");
  // Without a pipe the result keeps its initial values.
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  // WEXITSTATUS means something only after a normal exit; a shell ended by a signal gives -1
  // instead.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Starts the program at once by fork and execve. The first argument is both argv[0] and the path
// to run, and PATH is not searched for it.
ProgramRun::ProgramRun(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment,
                       const std::string& err_file, std::optional<uid_t> as_user)
    : err_file_(err_file) {
  if (const auto report = environment.find("PELORIN_STATE_REPORT"); report != environment.end()) {
    report_file_ = report->second;
    // A report left by an earlier run must not pass for this run's answer.
    ::unlink(report_file_.c_str());
  }
  // An inherited variable is left out when `environment` has one of the same name, so each name
  // given there reaches the program once, with the test's value. HOME, for example, becomes the
  // test's folder and not the one of the user who runs the tests.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (environment.count(name) == 0) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : environment) env_strings.push_back(name + "=" + value);
  // A failed fork leaves -1 in pid_, which Running() takes as not running.
  pid_ = ::fork();
  if (pid_ == 0) {
    // Opened before the change of user below, so the log is created with the rights of the test
    // program. O_APPEND puts each write at the end of the file.
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    // The group has to go first: once setuid has given up root, setgid would be refused. If either
    // fails, the child leaves with 126 and never runs the program under the wrong user.
    if (as_user && (::setgid(*as_user) != 0 || ::setuid(*as_user) != 0)) ::_exit(126);
    // The arrays hold pointers into `arguments` and `env_strings`, which must stay unchanged until
    // execve has copied them.
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    // execve finds the end of both arrays by a null pointer. It returns only when it fails, and
    // the child then leaves by _exit with 127, without running the exit handlers it shares with
    // the test program.
    argv.push_back(nullptr);
    for (const auto& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

// SIGKILL cannot be caught, so even a hanging program ends; the wait then reaps it, so that no
// zombie is left and it no longer writes into the test's folder.
ProgramRun::~ProgramRun() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    WaitExit(5s);
  }
}

// Empty when the process is still running after the timeout. The exit code itself is stored by
// Running(), which this polls.
std::optional<int> ProgramRun::WaitExit(std::chrono::milliseconds timeout) {
  WaitFor([this] { return !Running(); }, timeout);
  return exit_code_;
}

// Asking also reaps: the first call after the process has ended collects its status and keeps it
// in exit_code_.
bool ProgramRun::Running() {
  // Once reaped, the process must not be waited for again: its pid is free for another process.
  if (exit_code_ || pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // An end by signal is told apart the way shells do it: 128 plus the number, so SIGKILL (9) gives
  // 137 and SIGTERM (15) gives 143.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

void ProgramRun::Signal(int signal_number) { ::kill(pid_, signal_number); }

// Reads the file afresh on each call, so callers can poll it for text the program has yet to
// write.
std::string ProgramRun::ErrorOutput() const {
  std::ifstream in(err_file_);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

// Whether process `pid` catches `signal_number`: until the program has installed its handler a
// signal would end it.
bool CatchesSignal(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Searching backwards from position 0 can match only at the start of the line; the same idiom
    // serves as "starts with" in the rest of the code.
    if (line.rfind("SigCgt:", 0) == 0) {
      const uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
      // The mask is hexadecimal, with signal n at bit n - 1. For signal 10 a mask of 200 has bit 9
      // set: shifted right by 9 it leaves 1, so the signal is caught.
      return (mask >> (signal_number - 1)) & 1U;
    }
  }
  // Also reached when the status file cannot be read, as for a process that is gone.
  return false;
}

// The serial of a report ("report <n>" on its first line), 0 when there is none yet.
uint64_t ReportSerial(const std::string& text) {
  // "report 12" gives 12: the number starts after the seven characters of "report ", and reading
  // stops at the line's end.
  if (text.rfind("report ", 0) != 0) return 0;
  return std::strtoull(text.c_str() + 7, nullptr, 10);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Returns the report without its serial line, or nothing when the run has no report file, has
// ended, or does not answer in time. A report counts as the answer only if its serial is higher
// than that of the last one taken, so an old file is never read twice.
std::optional<std::string> ProgramRun::AskStateReport(std::chrono::milliseconds timeout) {
  if (report_file_.empty()) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The default action of SIGUSR1 ends a process, so nothing is sent before the handler is there.
  if (!WaitFor([&] { return !Running() || CatchesSignal(pid_, SIGUSR1); }, timeout) || !Running()) {
    return std::nullopt;
  }
  ::kill(pid_, SIGUSR1);
  std::string text;
  // Both waits share one timeout: if 3 of 10 seconds went by until the handler was installed, 7
  // are left for the answer. With nothing left, WaitFor still looks once.
  const bool answered = WaitFor(
      [&] {
        text = ReadWhole(report_file_);
        return ReportSerial(text) > last_report_ || !Running();
      },
      std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 deadline - std::chrono::steady_clock::now())));
  // The wait also stops when the program ends, so the serial decides: a report written just before
  // the end still counts.
  const uint64_t serial = ReportSerial(text);
  if (!answered || serial <= last_report_) return std::nullopt;
  last_report_ = serial;
  // Without a line break find gives npos, and npos + 1 is 0, so the text would be kept whole.
  return text.substr(text.find('\n') + 1);
}

// Tries the condition before it looks at the clock, so even a timeout of zero gives one try. The
// clock is not watched during a try, so a slow condition can make the wait longer than the
// timeout.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

void E2eTest::SetUp() {
  if (XServer::instance->display.empty()) {
    GTEST_SKIP() << "Xvfb, xdotool, x11-utils or imagemagick is not installed";
  }
  // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array.
  char pattern[] = "/tmp/pelorin-e2e-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  root_ = pattern;
  runtime_ = root_ + "/run";
  // The XDG specification wants the runtime folder open to its owner alone, hence mode 0700.
  for (const char* dir : {"/config", "/system", "/data", "/run", "/home"}) {
    ASSERT_EQ(::mkdir((root_ + dir).c_str(), 0700), 0);
  }
  // Settings, data, runtime files and home all lie below root_, which keeps the scenarios away
  // from the user's own. WaitForMainWindow relies on the first-paint variable: it waits for that
  // word on standard error.
  environment_ = {{"DISPLAY", XServer::instance->display},
                  {"QT_QPA_PLATFORM", "xcb"},
                  {"PELORIN_CONFIG_DIR", root_ + "/config"},
                  {"PELORIN_SYSTEM_DIR", root_ + "/system"},
                  {"XDG_DATA_HOME", root_ + "/data"},
                  {"XDG_RUNTIME_DIR", runtime_},
                  {"HOME", root_ + "/home"},
                  {"PELORIN_REPORT_FIRST_PAINT", "1"},
                  {"LSAN_OPTIONS", std::string("suppressions=") + PELORIN_LSAN_SUPPRESSIONS +
                                       ":print_suppressions=0"}};
  // The program's named objects (shared memory, events) apart from those of the scenarios that
  // run beside this one.
  environment_["PELORIN_OBJECT_NAMESPACE"] =
      "e2e-" +
      std::filesystem::path(root_).filename().string().substr(std::string("pelorin-e2e-").size());
  socket_path_ = runtime_ + "/pelorin/obj_App-Pelorin.sock";
  std::filesystem::create_directories(PELORIN_E2E_SCREENSHOTS);
  // The pictures and logs of an earlier run of this test are not this run's.
  const std::string prefix = FileNameOfTest("");
  // The prefix ends in "-", so the clean-up for "Suite.Open" leaves the files of "Suite.OpenTwice"
  // alone.
  for (const std::filesystem::path& folder :
       {std::filesystem::path(PELORIN_E2E_SCREENSHOTS), LogsFolder()}) {
    // With an error code the iterator over a folder that does not exist is simply empty; without
    // one it would throw.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      if (entry.path().filename().string().rfind(prefix, 0) == 0) {
        std::filesystem::remove(entry.path(), ignored);
      }
    }
  }
}

// The order matters: clearing runs_ kills what still runs, the output is copied while root_
// exists, and only then is the folder removed. root_ is empty when SetUp skipped the test.
void E2eTest::TearDown() {
  runs_.clear();
  if (HasFailure() && !root_.empty()) KeepProgramOutput();
  if (!root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

std::filesystem::path E2eTest::LogsFolder() {
  return std::filesystem::path(PELORIN_E2E_SCREENSHOTS).parent_path() / "logs";
}

// Works only while a test runs, since GoogleTest has no current test otherwise. "stderr-0.txt"
// becomes "Suite.Name-stderr-0.txt"; a slash, as in the names of parameterised tests, would be
// taken for a folder and is replaced.
std::string E2eTest::FileNameOfTest(const std::string& suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string file = std::string(info->test_suite_name()) + "." + info->name() + "-" + suffix;
  for (char& c : file) {
    if (c == '/' || c == ' ' || c == '"' || c == '{' || c == '}' || c == ',') c = '_';
  }
  return file;
}

void E2eTest::KeepProgramOutput() {
  // What the runs wrote to standard error and their last state reports, beside the screenshots.
  const std::filesystem::path logs = LogsFolder();
  // Errors are passed over here because the test has failed already and its own message is the one
  // that counts.
  std::error_code ignored;
  std::filesystem::create_directories(logs, ignored);
  for (const auto& entry : std::filesystem::directory_iterator(root_, ignored)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() &&
        (name.rfind("stderr-", 0) == 0 || name.rfind("state-", 0) == 0)) {
      std::filesystem::copy_file(entry.path(), logs / FileNameOfTest(name),
                                 std::filesystem::copy_options::overwrite_existing, ignored);
    }
  }
}

ProgramRun& E2eTest::Start(const std::vector<std::string>& parameters) {
  return StartProgram(PELORIN_BINARY, parameters);
}

ProgramRun& E2eTest::StartProgram(const std::string& program,
                                  const std::vector<std::string>& parameters) {
  return StartProgram(program, parameters, environment_);
}

// The reference stays valid while further programs are started, because runs_ holds pointers and
// not the objects; it ends when runs_ is cleared.
ProgramRun& E2eTest::StartProgram(const std::string& program,
                                  const std::vector<std::string>& parameters,
                                  const std::map<std::string, std::string>& run_environment,
                                  std::optional<uid_t> as_user) {
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), parameters.begin(), parameters.end());
  // The number keeps the files of several runs in one test apart: stderr-0.txt and state-0.txt for
  // the first, stderr-1.txt and state-1.txt for the second.
  const std::string run = std::to_string(started_++);
  std::map<std::string, std::string> environment = run_environment;
  // emplace does not replace an entry, so a caller can set a report file of its own in
  // `run_environment`.
  environment.emplace("PELORIN_STATE_REPORT", root_ + "/state-" + run + ".txt");
  runs_.push_back(std::make_unique<ProgramRun>(arguments, environment,
                                               root_ + "/stderr-" + run + ".txt", as_user));
  return *runs_.back();
}

// A missing answer fails the test but does not stop it; the caller then gets an empty report.
std::string E2eTest::StateReport(ProgramRun& run) {
  const std::optional<std::string> report = run.AskStateReport(10s);
  EXPECT_TRUE(report.has_value()) << "the program did not report its windows\n"
                                  << run.ErrorOutput();
  return report.value_or(std::string());
}

std::string E2eTest::WaitForState(ProgramRun& run,
                                  const std::function<bool(const std::string&)>& condition,
                                  const std::string& what, std::chrono::milliseconds timeout) {
  std::string report;
  const bool held = WaitFor(
      [&] {
        // No answer turns into an empty report, so a condition that asks only for the absence of a
        // line holds for it too. Conditions do better to ask for a line that must be there.
        report = run.AskStateReport(10s).value_or(std::string());
        return condition(report);
      },
      timeout);
  EXPECT_TRUE(held) << what << "; the program reports:\n" << report;
  return report;
}

// Goes through the report in order and looks for a modal window listed after the one with the
// caption.
void E2eTest::WaitUntilTakesInput(ProgramRun& run, const std::string& caption) {
  const std::string head = "window " + Quoted(caption) + " ";
  WaitForState(
      run,
      [&](const std::string& report) {
        // Windows are reported in the order they were made; a window's own line has no indent.
        bool shown = false;
        bool covered = false;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
          if (line.rfind("window ", 0) != 0 || line.find(" hidden") != std::string::npos) continue;
          if (line.rfind(head, 0) == 0) {
            shown = true;
            // Among windows of the same caption the last one counts: a modal window listed before
            // it does not cover it.
            covered = false;
          } else if (shown && line.find(" modal") != std::string::npos) {
            covered = true;
          }
        }
        return shown && !covered;
      },
      "\"" + caption + "\" is not shown without a modal window over it");
}

void E2eTest::WaitForLabelEditor(ProgramRun& run, const std::string& text) {
  WaitForState(
      run,
      [&](const std::string& report) {
        // Both parts have to stand in one line, so a focus on some other control does not count.
        return HasLine(report, {"edit " + Quoted(text) + " ", " focus"});
      },
      "no box edits \"" + text + "\" in place");
}

// Uses the quoting function from the program's own code, so that a caption is searched for in the
// form in which the report writes it.
std::string E2eTest::Quoted(const std::string& text) { return gui::QuotedReportText(text); }

bool E2eTest::HasLine(const std::string& report, const std::vector<std::string>& parts) {
  return !LineWith(report, parts).empty();
}

// Collects the window's own line and the indented lines below it, up to the next window. Several
// windows with the same caption all add their lines.
std::string E2eTest::WindowPart(const std::string& report, const std::string& caption) {
  const std::string head = "window " + Quoted(caption) + " ";
  std::istringstream lines(report);
  std::string part;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    // Windows start at the left margin; their controls are indented.
    if (!line.empty() && line[0] != ' ') inside = line.rfind(head, 0) == 0;
    if (inside) part += line + '\n';
  }
  return part;
}

// Returns the first line that holds all the parts, in whatever order they stand, or an empty
// string. The parts are plain substrings, which is why callers write " selected" with its leading
// blank.
std::string E2eTest::LineWith(const std::string& report, const std::vector<std::string>& parts) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) return line;
  }
  return {};
}

// " at=12,40,200x18" gives x 12, y 40, width 200 and height 18.
E2eTest::Place E2eTest::PlaceOf(const std::string& line) {
  Place place;
  const size_t at = line.find(" at=");
  if (at == std::string::npos || std::sscanf(line.c_str() + at, " at=%d,%d,%dx%d", &place.x,
                                             &place.y, &place.width, &place.height) != 4) {
    // A fresh place, because sscanf may have filled some of the fields before it stopped.
    return {};
  }
  return place;
}

// Reports count in Qt's units, the X server in pixels. At a scale factor of 1.5, x = 100 in a
// window whose left edge is at 40 lies at 40 + 150 = 190 on the screen.
E2eTest::Point E2eTest::OnScreen(const std::string& window, int x, int y) {
  const auto scale = environment_.find("QT_SCALE_FACTOR");
  const double factor = scale == environment_.end() ? 1.0 : std::atof(scale->second.c_str());
  const Geometry g = WindowGeometry(window);
  return Point{g.x + static_cast<int>(x * factor), g.y + static_cast<int>(y * factor)};
}

std::vector<std::string> E2eTest::RowTitles(const std::string& report) {
  std::vector<std::string> titles;
  for (size_t at = report.find("row \""); at != std::string::npos;
       at = report.find("row \"", at + 1)) {
    // Skips the five characters of row and its opening quote; the title runs to the next quote.
    // Titles keep the order of the report, and equal ones are kept.
    const size_t start = at + 5;
    titles.push_back(report.substr(start, report.find('"', start) - start));
  }
  return titles;
}

std::string E2eTest::WaitForMainWindow(ProgramRun& run) {
  const std::string window = WaitForWindow("Pelorin");
  EXPECT_FALSE(window.empty()) << run.ErrorOutput();
  if (window.empty()) return {};
  // The window is on the screen before its content is drawn, so finding it is not enough.
  const bool painted =
      WaitFor([&] { return run.ErrorOutput().find("first-paint") != std::string::npos; }, 20s);
  EXPECT_TRUE(painted) << run.ErrorOutput();
  return painted ? window : std::string();
}

std::string E2eTest::StartMainWindow(ProgramRun*& run, const std::vector<std::string>& parameters) {
  // Set before the wait, so the caller can read the run's error output even if no window comes.
  run = &Start(parameters);
  return WaitForMainWindow(*run);
}

std::string E2eTest::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
  std::string id;
  WaitFor(
      [&] {
        // xdotool takes the name as a regular expression: the anchors keep "Pelorin" from matching
        // a longer title, and special characters in `title` act as such.
        const CommandOutput found = RunCommand("DISPLAY=" + environment_["DISPLAY"] +
                                               " xdotool search --onlyvisible --name " +
                                               Quote("^" + title + "$") + " 2>/dev/null");
        std::istringstream lines(found.out);
        // Of several matching windows the first one listed is taken.
        std::getline(lines, id);
        return !id.empty();
      },
      timeout);
  // On the screen, a window of the program may not take keys yet: what is typed before the
  // program has made it its active window goes to the window that was active before. The
  // program says when it has (or when none of its windows is active, as at its start).
  ProgramRun* run = id.empty() ? nullptr : RunOfWindow(id);
  // A window that belongs to none of the test's running programs is returned without the check
  // below.
  if (run != nullptr && run->HasStateReport()) {
    const std::string head = "window " + Quoted(title) + " ";
    WaitFor(
        [&] {
          const std::string report = run->AskStateReport(10s).value_or(std::string());
          bool shown = false;
          bool ours_active = false;
          bool other_active = false;
          std::istringstream lines(report);
          for (std::string line; std::getline(lines, line);) {
            if (line.rfind("window ", 0) != 0) continue;
            // The flags follow the caption (which may hold any words) and the window's state.
            const size_t state = line.find(" state=");
            const std::string flags = state == std::string::npos ? "" : line.substr(state);
            if (flags.find(" hidden") != std::string::npos) continue;
            const bool active = flags.find(" active") != std::string::npos;
            if (line.rfind(head, 0) == 0) {
              shown = true;
              // Several windows may share the title; one active among them is enough.
              ours_active = ours_active || active;
            } else {
              other_active = other_active || active;
            }
          }
          // The outcome of this wait is not looked at: after the limit the id is returned all the
          // same.
          return !run->Running() || (shown && (ours_active || !other_active));
        },
        5s);
  }
  return id;
}

// Works in two steps within one time limit: first the X server must no longer show the window,
// then the program must no longer report it as shown.
bool E2eTest::WaitWindowGone(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const bool unmapped = WaitFor(
      [&] {
        return RunCommand("DISPLAY=" + environment_["DISPLAY"] +
                          " xdotool search --onlyvisible --name " + Quote("^" + title + "$") +
                          " 2>/dev/null")
            .out.empty();
      },
      timeout);
  // A window that is gone cannot be asked for its process any more, so the run started last that
  // is still running is asked instead.
  ProgramRun* run = NewestRunning();
  if (!unmapped || run == nullptr || !run->HasStateReport()) return unmapped;
  // Gone from the screen, the window may still be closing in the program, and while a modal one
  // is, the windows under it take no input: gone once the program reports it no longer shown.
  const std::string head = "window " + Quoted(title) + " ";
  return WaitFor(
      [&] {
        const std::optional<std::string> report = run->AskStateReport(10s);
        // No answer proves nothing about the window, unless the program has ended.
        if (!report) return !run->Running();
        std::istringstream lines(*report);
        for (std::string line; std::getline(lines, line);) {
          if (line.rfind(head, 0) == 0 && line.find(" hidden") == std::string::npos) return false;
        }
        return true;
      },
      std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 deadline - std::chrono::steady_clock::now())));
}

ProgramRun* E2eTest::RunOfWindow(const std::string& window) {
  // The process that made a window names itself on it (_NET_WM_PID).
  const std::string pid = X11("xprop -id " + window + " _NET_WM_PID");
  // xprop prints "_NET_WM_PID(CARDINAL) = 4711"; the number starts three characters after the
  // match. For a window without the property there is no " = ".
  const size_t equals = pid.find(" = ");
  if (equals == std::string::npos) return nullptr;
  const long owner = std::atol(pid.c_str() + equals + 3);
  for (const auto& run : runs_) {
    if (run->Pid() == owner && run->Running()) return run.get();
  }
  return nullptr;
}

ProgramRun* E2eTest::NewestRunning() {
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
    if ((*run)->Running()) return run->get();
  }
  return nullptr;
}

E2eTest::Geometry E2eTest::WindowGeometry(const std::string& window) {
  const std::string info =
      RunCommand("DISPLAY=" + environment_["DISPLAY"] + " xwininfo -id " + window).out;
  Geometry g;
  auto field = [&](const std::string& name) {
    // The search is case-sensitive, so "Width:" does not stop at the "Border width:" that xwininfo
    // prints too. A field that is not found gives -1.
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  g.x = field("Absolute upper-left X:");
  g.y = field("Absolute upper-left Y:");
  g.width = field("Width:");
  g.height = field("Height:");
  return g;
}

std::string E2eTest::WindowTitle(const std::string& window) {
  const std::string out =
      RunCommand("DISPLAY=" + environment_["DISPLAY"] + " xprop -id " + window + " _NET_WM_NAME")
          .out;
  const size_t open = out.find('"');
  const size_t close = out.rfind('"');
  // Taking the first and the last quote keeps quotes inside the title. An empty title gives close
  // = open + 1 and so a length of 0.
  return open == std::string::npos || close <= open ? std::string()
                                                    : out.substr(open + 1, close - open - 1);
}

void E2eTest::SendKeys(const std::string& window, const std::string& keys) {
  const std::string display = "DISPLAY=" + environment_["DISPLAY"];
  // The keys go to whatever window has the focus, so it is set first, and --sync waits until it
  // is.
  RunCommand(display + " xdotool windowfocus --sync " + window + " 2>/dev/null");
  // `keys` is not quoted, so its blanks separate key names: "Tab space" is two key presses.
  RunCommand(display + " xdotool key --clearmodifiers " + keys);
}

void E2eTest::TypeInto(ProgramRun& run, const std::string& window, const std::string& text) {
  const std::string focus =
      "DISPLAY=" + environment_["DISPLAY"] + " xdotool windowfocus --sync " + window + " ";
  std::string report;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A failed try may have left part of the text in the edit, so it is emptied before typing
    // again.
    if (attempt > 0) RunCommand(focus + "key --clearmodifiers ctrl+a BackSpace");
    // The "--" ends the options, so a text that starts with a minus is typed and not read as one.
    RunCommand(focus + "type --delay 15 -- " + Quote(text));
    if (WaitFor(
            [&] {
              report = run.AskStateReport(10s).value_or(std::string());
              return HasLine(report, {"edit " + Quoted(text) + " ", " focus"});
            },
            5s)) {
      return;
    }
  }
  ADD_FAILURE() << "the edit does not hold \"" << text << "\"; the program reports:\n" << report;
}

// Turns text into the key names that SendKeys takes: "a-b" becomes "a minus b ". The blank at the
// end lets a caller add "Return" directly.
std::string E2eTest::Typed(const std::string& text) {
  std::string keys;
  for (const char c : text) {
    switch (c) {
      case ' ':
        keys += "space";
        break;
      case '/':
        keys += "slash";
        break;
      case '-':
        keys += "minus";
        break;
      case '.':
        keys += "period";
        break;
      case '_':
        keys += "underscore";
        break;
      default:
        // Letters and digits are their own key names. Other punctuation has names too and needs a
        // case above before a test can type it.
        keys += c;
    }
    keys += ' ';
  }
  return keys;
}

std::string E2eTest::SettledScreenshot(const std::string& name) {
  if (ProgramRun* run = NewestRunning(); run != nullptr && run->HasStateReport()) {
    WaitForStillState(*run);
  }
  return Screenshot(name);
}

namespace {

// The lines of `a` that `b` does not have, each with `mark` before it.
std::string LinesMissingIn(const std::string& a, const std::string& b, const std::string& mark) {
  std::string out;
  std::istringstream lines(a);
  for (std::string line; std::getline(lines, line);) {
    // The line breaks put around both texts make whole lines match: "row" is not found in
    // "\nrows\n", and the first line of `b` can match too.
    if (("\n" + b).find("\n" + line + "\n") == std::string::npos) out += mark + line + "\n";
  }
  return out;
}

}  // namespace

std::string E2eTest::WaitForStillState(ProgramRun& run, std::chrono::milliseconds timeout) {
  // Still when a report equals the one before it, or the one before that: a text caret or an
  // animation may make the windows alternate between two states for ever.
  std::string before_previous;
  std::string previous;
  std::string report;
  const bool still = WaitFor(
      [&] {
        // Moves the two remembered reports on by one before the next is read.
        before_previous = std::move(previous);
        previous = std::move(report);
        report = run.AskStateReport(10s).value_or(std::string());
        // For reports A, B, A the third equals the one before the previous and ends the wait.
        // Empty reports don't count, or a program that gives no answer would seem to stand still.
        return !report.empty() && (report == previous || report == before_previous);
      },
      timeout);
  EXPECT_TRUE(still) << "the program's windows did not stand still; the last two reports differ "
                        "in:\n"
                     << LinesMissingIn(previous, report, "- ")
                     << LinesMissingIn(report, previous, "+ ") << "it reports:\n"
                     << report;
  return report;
}

std::string E2eTest::KeysUntilWindow(const std::string& window, const std::string& keys,
                                     const std::string& title) {
  std::string found;
  WaitFor(
      [&] {
        // The keys are sent again after every two seconds without the window, so they must do no
        // harm when they arrive more than once.
        SendKeys(window, keys);
        found = WaitForWindow(title, 2s);
        return !found.empty();
      },
      30s);
  return found;
}

// The assertions leave only this function, so callers have to look at HasFatalFailure()
// afterwards.
void E2eTest::ExpandWithPassword(const std::string& main, const std::string& password,
                                 ProgramRun& run) {
  // The tree is filled just after the window's first paint: until the database's node is
  // there, Right finds nothing to expand.
  const std::string dialog = KeysUntilWindow(main, "Right", "Enter password");
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  SendKeys(dialog, Typed(password) + "Return");
  ASSERT_TRUE(WaitWindowGone("Enter password"));
}

void E2eTest::EndsCleanly(ProgramRun& run) {
  run.Signal(SIGTERM);
  // Asked to end, the program first asks about a database with unsaved changes, as the window's
  // close does: the scenario's changes are let go unsaved (No).
  std::string question;
  WaitFor(
      [&] {
        if (!run.Running()) return true;
        question = RunCommand("DISPLAY=" + environment_["DISPLAY"] +
                              " xdotool search --onlyvisible --name '^Confirmation$' 2>/dev/null")
                       .out;
        // xdotool prints one id a line; SendKeys needs a single one.
        question = question.substr(0, question.find('\n'));
        return !question.empty();
      },
      20s);
  if (!question.empty() && run.Running()) SendKeys(question, "Tab space");  // Yes, then No
  const auto code = run.WaitExit(20s);
  // A program that did not end may be asking something (unsaved changes): the report says.
  ASSERT_TRUE(code.has_value()) << "the program did not end; it reports:\n"
                                << run.AskStateReport(10s).value_or("(nothing)");
  // A program that SIGTERM simply ended would give 143 here, so 0 shows that it handled the signal
  // and left by itself.
  EXPECT_EQ(*code, 0) << run.ErrorOutput();
  // Looks for reports such as AddressSanitizer's in the log as well, since some sanitizers can
  // report an error without changing the exit code.
  EXPECT_EQ(run.ErrorOutput().find("Sanitizer"), std::string::npos) << run.ErrorOutput();
}

// Error text is dropped, so a command that fails without output looks the same as one that found
// nothing.
std::string E2eTest::X11(const std::string& command) {
  return RunCommand("DISPLAY=" + environment_["DISPLAY"] + " " + command + " 2>/dev/null").out;
}

// Searches by window class and not by title, and returns the first other window of the program
// that is tall enough. Without one in five seconds the result is a default Geometry.
E2eTest::Geometry E2eTest::MenuPopup(const std::string& main) {
  const unsigned long main_id = main.empty() ? 0 : std::stoul(main);
  Geometry found;
  WaitFor(
      [&] {
        std::istringstream ids(X11("xdotool search --onlyvisible --classname '^pelorin$'"));
        for (std::string id; ids >> id;) {
          const Geometry g = WindowGeometry(id);
          if (g.height > 40 && std::stoul(id) != main_id) {
            found = g;
            return true;
          }
        }
        return false;
      },
      5s);
  return found;
}

void E2eTest::Xdo(const std::string& arguments) {
  RunCommand("DISPLAY=" + environment_["DISPLAY"] + " xdotool " + arguments);
}

// x and y count in the given layout and are scaled to the real window: x = 100 in a layout 400
// wide is 150 in a window 600 wide. Multiplying before dividing keeps the integer division from
// losing the fraction too early.
void E2eTest::ClickAt(const std::string& window, WindowLayout layout, int x, int y, int button) {
  const Geometry g = WindowGeometry(window);
  const int at_x = x * g.width / layout.width;
  const int at_y = y * g.height / layout.height;
  Xdo("mousemove --window " + window + " " + std::to_string(at_x) + " " + std::to_string(at_y) +
      " click " + std::to_string(button));
}

bool E2eTest::ClickUntilGone(ProgramRun& run, const std::string& window, const std::string& caption,
                             const std::string& button) {
  for (int click = 0; click < 3; ++click) {
    // The place is read anew before each click, as the window may have moved or changed since the
    // last.
    const std::string part = WindowPart(run.AskStateReport(10s).value_or(""), caption);
    // An empty part means either that the window is gone or that no report came, so WaitWindowGone
    // decides which.
    if (part.empty()) return WaitWindowGone(caption);
    const Place place = PlaceOf(LineWith(part, {"button " + Quoted(button) + " "}));
    if (place.Empty()) return false;
    const Point at = OnScreen(window, place.x + place.width / 2, place.y + place.height / 2);
    Xdo("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    if (WaitWindowGone(caption, 5s)) return true;
  }
  return false;
}

bool E2eTest::ClickItem(const std::string& window, const std::string& line) {
  const Place place = PlaceOf(line);
  if (place.Empty()) return false;
  // Clicks near the left end, where even a wide line has its content: a width of 200 gives 10, a
  // width of 12 gives 6.
  const Point at =
      OnScreen(window, place.x + std::min(place.width / 2, 10), place.y + place.height / 2);
  Xdo("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
  return true;
}

std::string E2eTest::BoxText(const std::string& window) {
  const std::string display = "DISPLAY=" + environment_["DISPLAY"];
  // The focus starts on the default button; Shift+Tab goes back over the buttons before it to
  // the text. The clipboard is emptied first, so that an earlier copy is not taken for it.
  // (xclip serves the empty text in the background until the program takes the clipboard.)
  RunCommand(display + " xclip -selection clipboard -i /dev/null >/dev/null 2>&1");
  std::string text;
  // Each round goes one control further back from where the last one stopped, until a copy brings
  // text, four controls at most. If none does, the result is empty.
  for (int back = 0; back < 4 && text.empty(); ++back) {
    SendKeys(window, "shift+Tab ctrl+a ctrl+c");
    WaitFor(
        [&] {
          text = RunCommand(display + " xclip -selection clipboard -o 2>/dev/null").out;
          return !text.empty();
        },
        back == 0 ? 3s : 1s);
  }
  return text;
}

std::string E2eTest::Screenshot(const std::string& name) {
  const std::string path =
      std::string(PELORIN_E2E_SCREENSHOTS) + "/" + FileNameOfTest(name) + ".png";
  // A window that was just mapped may not have its pixels on the screen yet: take the picture
  // again until something is drawn. The picture is for people to look at: what it shows decides
  // nothing of the test.
  const bool drawn = WaitFor(
      [&] {
        if (RunCommand("DISPLAY=" + environment_["DISPLAY"] + " import -window root " + Quote(path))
                .exit_code != 0) {
          return false;
        }
        const CommandOutput mean =
            RunCommand("convert " + Quote(path) + " -format '%[fx:mean]' info:");
        // The mean runs from 0 for an all-black picture to 1 for an all-white one, so anything
        // above 0.001 counts as drawn.
        return mean.exit_code == 0 && std::atof(mean.out.c_str()) > 0.001;
      },
      10s);
  // A message and not a test failure; the path is returned either way.
  if (!drawn) std::cerr << "The screenshot shows nothing drawn: " << path << '\n';
  return path;
}

}  // namespace pelorin::e2e
