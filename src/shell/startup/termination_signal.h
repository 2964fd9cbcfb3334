#pragma once

#include <memory>

namespace pelorin::shell {

// While the object lives, SIGTERM and SIGINT (the session ending, a service manager, Ctrl+C in
// a terminal) end the message loop the normal way, so shut-down runs instead of the process
// dying on the spot; a signal that comes during start-up, before the loop runs, ends the loop as
// soon as it starts.
class TerminationSignalWatch {
 public:
  TerminationSignalWatch();
  ~TerminationSignalWatch();
  TerminationSignalWatch(const TerminationSignalWatch&) = delete;
  TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelorin::shell
