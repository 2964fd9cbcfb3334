#pragma once

// Running a piece of a test in a child process (fork), for tests where real processes share a
// file. The child runs `body` and exits with its result; it must not touch the GUI.

#include <grp.h>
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

// Like Spawn, with the child running as user `uid` in the one group `gid` when the tests run as
// root (a child that cannot change its user exits with 90 at once).
template <class F>
pid_t SpawnAs(uid_t uid, gid_t gid, F body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                             ::setresuid(uid, uid, uid) != 0)) {
      ::_exit(90);
    }
    ::_exit(body());
  }
  return pid;
}

// A point where a child stops until the parent lets it go on. Made before the fork: the child
// calls Stop() there; the parent waits for it with WaitStopped() and lets it go with Resume().
class StopPoint {
 public:
  StopPoint() {
    if (::pipe(stopped_) != 0 || ::pipe(resume_) != 0) stopped_[0] = -1;
  }
  ~StopPoint() {
    for (int fd : {stopped_[0], stopped_[1], resume_[0], resume_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  StopPoint(const StopPoint&) = delete;
  StopPoint& operator=(const StopPoint&) = delete;

  // In the child: tells the parent and waits to go on; false when that fails.
  bool Stop() {
    char c = 's';
    return ::write(stopped_[1], &c, 1) == 1 && ::read(resume_[0], &c, 1) == 1;
  }
  // In the parent.
  bool WaitStopped() {
    char c = 0;
    return stopped_[0] >= 0 && ::read(stopped_[0], &c, 1) == 1;
  }
  bool Resume() {
    const char c = 'r';
    return ::write(resume_[1], &c, 1) == 1;
  }

 private:
  int stopped_[2] = {-1, -1};
  int resume_[2] = {-1, -1};
};

// The child's exit code; 1000 + the signal when a signal ended it; negative when it is lost.
inline int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

}  // namespace pelorin::testing
