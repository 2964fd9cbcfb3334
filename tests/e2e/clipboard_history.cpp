/*
 * Runs a CopyQ server for one test and questions it through separate client commands. The
 * constructor builds one environment and uses it twice, as the server's own and as the text prefix
 * of each client call, so both meet at the same settings folder and session. Queries go through
 * Ask and judge the answer by exit code and output. The destructor ends the server first, then the
 * children it had.
 */
#include "e2e/clipboard_history.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pelorin::e2e {

namespace {

// A file that can't be opened gives an empty string, so callers need no check of their own.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The session name of the test's server; its socket lives in the settings folder, so servers
// of other tests do not meet it.
constexpr char kSession[] = "pelorin-e2e";

}  // namespace

std::string ClipboardHistory::Program() {
  const CommandOutput found = RunCommand("command -v copyq 2>/dev/null");
  std::string path = found.out.substr(0, found.out.find('\n'));
  return found.exit_code == 0 ? path : std::string();
}

ClipboardHistory::ClipboardHistory(const std::map<std::string, std::string>& environment,
                                   const std::string& folder)
    : folder_(folder) {
  std::filesystem::create_directories(folder_ + "/settings");
  std::map<std::string, std::string> env = environment;
  env["COPYQ_SETTINGS_PATH"] = folder_ + "/settings";
  env["COPYQ_LOG_FILE"] = folder_ + "/copyq.log";
  env["COPYQ_LOG_LEVEL"] = "DEBUG";  // when it read each copy, for a failure message
  for (const auto& [name, value] : env) client_ += name + "=" + ShellQuoted(value) + " ";
  client_ += ShellQuoted(Program()) + " -s " + kSession + " ";
  server_.emplace(std::vector<std::string>{Program(), "-s", kSession}, env,
                  folder_ + "/stderr.txt");
}

ClipboardHistory::~ClipboardHistory() {
  // Taken while the server still runs: once it has ended, its children get another parent and the
  // search by parent PID no longer finds them.
  const std::vector<pid_t> children = Children();
  server_->Signal(SIGTERM);
  server_->WaitExit(10s);
  server_.reset();  // killed when it did not end
  for (const pid_t child : children) {
    // Signal 0 delivers nothing and only tests whether the process exists.
    if (::kill(child, 0) == 0) ::kill(child, SIGTERM);
  }
}

CommandOutput ClipboardHistory::Ask(const std::string& arguments) const {
  return RunCommand(client_ + arguments + " 2>/dev/null");
}

bool ClipboardHistory::WaitForNewest(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        const CommandOutput newest = Ask("read 0");
        return newest.exit_code == 0 && newest.out == text;
      },
      timeout);
}

std::optional<std::vector<std::string>> ClipboardHistory::Items() {
  const CommandOutput size = Ask("size");
  // A failed read further down also gives nullopt, so a caller never gets a partial list.
  if (size.exit_code != 0 || size.out.empty()) return std::nullopt;
  std::vector<std::string> items;
  const int count = std::atoi(size.out.c_str());
  for (int row = 0; row < count; ++row) {
    const CommandOutput item = Ask("read " + std::to_string(row));
    if (item.exit_code != 0) return std::nullopt;
    items.push_back(item.out);
  }
  return items;
}

std::string ClipboardHistory::Log() const {
  return FileText(folder_ + "/stderr.txt") + FileText(folder_ + "/copyq.log");
}

std::vector<pid_t> ClipboardHistory::Children() const {
  std::vector<pid_t> children;
  const pid_t parent = server_->Pid();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // /proc/<pid>/stat: "<pid> (<command>) <state> <parent> ..."; the command may hold spaces.
    const std::string stat = FileText(entry.path().string() + "/stat");
    // The command may hold parentheses too, so the last one ends it: "12 (a) b) S 7" leaves " S
    // 7", state S and parent 7. A process that ended during the scan gives empty text and is
    // skipped.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(stat.substr(end + 1));
    std::string state;
    long ppid = 0;
    if (rest >> state >> ppid && ppid == parent) children.push_back(std::atoi(name.c_str()));
  }
  return children;
}

}  // namespace pelorin::e2e
