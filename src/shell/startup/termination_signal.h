#pragma once

#include <functional>
#include <memory>

namespace pelorin::shell {

// While the object lives, SIGTERM and SIGINT (the session ending, a service manager, Ctrl+C in
// a terminal) are taken on the message loop instead of the process dying on the spot: they run
// `on_signal` there, or, without one, end the message loop the normal way, so shut-down runs; a
// signal that comes during start-up, before the loop runs, ends the loop as soon as it starts.
class TerminationSignalWatch {
 public:
  explicit TerminationSignalWatch(std::function<void()> on_signal = {});
  ~TerminationSignalWatch();
  TerminationSignalWatch(const TerminationSignalWatch&) = delete;
  TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelorin::shell
