/*
 * Runs a check in a forked child that gives up root first and brings its result back as the exit
 * status; also builds the current user's policy file path.
 */
#include "platform/support/platform_test_env.h"

#include <sys/wait.h>

#include "platform/settings/config_dirs.h"

namespace pelorin::testing {

int RunAsOtherUser(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Groups change first: without root's user id, setresgid would be refused.
    if (::geteuid() == 0 && (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                             ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)) {
      ::_exit(90);
    }
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

std::string PlatformTest::UserPolicyFile() const {
  return system_ + "/policies/" + CurrentUserName() + ".reg";
}

}  // namespace pelorin::testing
