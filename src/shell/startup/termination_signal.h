#pragma once

#include <functional>
#include <memory>

namespace pelorin::shell {

// While the object lives, SIGTERM and SIGINT (the session ending, a service manager, Ctrl+C in
// a terminal) are taken on the message loop instead of the process dying on the spot: they run
// `on_signal` there, or, without one, end the loop the normal way so that shut-down runs.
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
