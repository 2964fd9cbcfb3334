// Core dumps at start-up: off (non-dumpable, no core size) unless PELORIN_ALLOW_CORE_DUMPS=1.
// Each case runs in a child process, so the test program itself keeps its settings.
#include "platform/memory/core_dumps.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace pelorin {
namespace {

// Sent through the pipe as raw bytes, so it holds plain ints only; -1 marks a value that was not
// filled in.
struct Outcome {
  int result = -1;
  int dumpable = -1;
  int coreLimitZero = -1;
};

// Forks, applies the setting in the child and returns what the child measured about itself; a null
// `allow` removes the variable, so a value inherited from the tester's environment cannot decide
// the case.
Outcome RunInChild(const char* allow) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (allow != nullptr) {
      ::setenv("PELORIN_ALLOW_CORE_DUMPS", allow, 1);
    } else {
      ::unsetenv("PELORIN_ALLOW_CORE_DUMPS");
    }
    Outcome o;
    o.result = static_cast<int>(DisableCoreDumps());
    o.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    o.coreLimitZero = limit.rlim_cur == 0 && limit.rlim_max == 0 ? 1 : 0;
    // The few bytes fit in the pipe's buffer, so the child can write and exit before the parent
    // reads.
    const bool written = ::write(fds[1], &o, sizeof(o)) == static_cast<ssize_t>(sizeof(o));
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  // The parent has closed its own write end by now, so a child that dies early gives a short read
  // here instead of a wait without end.
  Outcome o;
  EXPECT_EQ(::read(fds[0], &o, sizeof(o)), static_cast<ssize_t>(sizeof(o)));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return o;
}

TEST(CoreDumpsTest, OffAtStartUnlessTheEnvironmentKeepsThem) {
  struct Case {
    const char* allow;
    CoreDumps result;
    int dumpable;
  };
  const Case cases[] = {
      {nullptr, CoreDumps::kDisabled, 0},
      {"0", CoreDumps::kDisabled, 0},
      {"yes", CoreDumps::kDisabled, 0},
      {"1", CoreDumps::kAllowed, 1},
  };
  for (const Case& c : cases) {
    const Outcome o = RunInChild(c.allow);
    const char* shown = c.allow != nullptr ? c.allow : "(unset)";
    EXPECT_EQ(o.result, static_cast<int>(c.result)) << shown;
    EXPECT_EQ(o.dumpable, c.dumpable) << shown;
    // Checked only when dumps are off: otherwise a zero limit may simply be inherited from the
    // shell.
    if (c.result == CoreDumps::kDisabled) {
      EXPECT_EQ(o.coreLimitZero, 1) << shown;
    }
  }
}

}  // namespace
}  // namespace pelorin
