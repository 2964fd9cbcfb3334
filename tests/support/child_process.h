#pragma once

// Running a piece of a test in a child process (fork), for tests where real processes share a
// file. The child runs `body` and exits with its result; it must not touch the GUI.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin::testing {

template <class F>
pid_t Spawn(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

// The child's exit code; 1000 + the signal when a signal ended it; negative when it is lost.
inline int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

}  // namespace pelorin::testing
