/*
 * Carries SIGTERM and SIGINT from the signal handler to the message loop through a pipe. The
 * handler writes one byte, and the watch on the read end empties the pipe and runs the callback.
 * The write descriptor is shared by the whole process, so one watch object lives at a time.
 */
#include "shell/startup/termination_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "gui/application/application.h"
#include "gui/application/fd_watch.h"
#include "platform/files/checked_io.h"
#include "platform/system/system_error.h"

namespace pelorin::shell {

namespace {

int signal_pipe_write = -1;

// Only calls write, which is allowed in a signal handler, and restores errno because the
// interrupted code may be about to read it.
void OnTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (signal_pipe_write >= 0) {
    // Nothing to do when the pipe is full: a wake-up is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe_write, &byte, 1);
  }
  errno = saved;
}

}  // namespace

struct TerminationSignalWatch::State {
  UniqueFd read_end;
  UniqueFd write_end;
  struct sigaction previous_term {};
  struct sigaction previous_int {};
  std::unique_ptr<gui::FdWatch> watch;
};

TerminationSignalWatch::TerminationSignalWatch(std::function<void()> on_signal)
    : state_(std::make_unique<State>()) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) ThrowLastSystemError("Cannot make a pipe");
  state_->read_end.Reset(fds[0]);
  state_->write_end.Reset(fds[1]);
  signal_pipe_write = fds[1];
  const int read_fd = fds[0];
  state_->watch =
      std::make_unique<gui::FdWatch>(read_fd, [read_fd, on_signal = std::move(on_signal)] {
        char bytes[16];
        // Signals that piled up lead to one callback: 20 bytes are read as 16 and 4, then the
        // empty non-blocking pipe gives -1.
        while (::read(read_fd, bytes, sizeof bytes) > 0) {
        }
        if (on_signal) {
          on_signal();
        } else if (gui::Application* app = gui::Application::Current()) {
          app->RequestTermination(0);
        }
      });
  struct sigaction action {};
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &state_->previous_term);
  ::sigaction(SIGINT, &action, &state_->previous_int);
}

// The earlier handlers return first, so no new signal reaches the pipe when State closes it.
TerminationSignalWatch::~TerminationSignalWatch() {
  ::sigaction(SIGTERM, &state_->previous_term, nullptr);
  ::sigaction(SIGINT, &state_->previous_int, nullptr);
  signal_pipe_write = -1;
}

}  // namespace pelorin::shell
