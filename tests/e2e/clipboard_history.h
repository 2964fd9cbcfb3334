#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"

namespace pelorin::e2e {

// A clipboard history that reads every copy, as users run one beside the program: CopyQ with
// its default settings, its settings and items in a folder of the test, its server started on
// the test's display and ended by its PID (and its clipboard monitor, a child of the server, by
// the monitor's PID should it outlive the server).
class ClipboardHistory {
 public:
  // The CopyQ program; empty when it is not installed.
  static std::string Program();

  // Starts the server with the test's environment; `folder` (created) holds its settings, its
  // items, its log and its standard error.
  ClipboardHistory(const std::map<std::string, std::string>& environment,
                   const std::string& folder);
  ~ClipboardHistory();
  ClipboardHistory(const ClipboardHistory&) = delete;
  ClipboardHistory& operator=(const ClipboardHistory&) = delete;

  // Waits until the newest item of the history is `text` (the history has seen that copy);
  // false after `timeout`.
  bool WaitForNewest(const std::string& text, std::chrono::milliseconds timeout);
  // The items of the history, newest first, as `copyq size` and `copyq read N` give them;
  // nullopt when the server does not answer.
  std::optional<std::vector<std::string>> Items();
  // What the server and its monitor wrote, for a failure message.
  std::string Log() const;

 private:
  CommandOutput Ask(const std::string& arguments) const;
  std::vector<pid_t> Children() const;

  std::string folder_;
  std::string client_;  // the environment and the command line of a client call
  std::optional<ProgramRun> server_;
};

}  // namespace pelorin::e2e
