// The program's launcher (see platform/program/program_launcher.h): executes the program file
// beside it with every symbol bound at load, the same arguments and the environment. It needs
// nothing but the C library, so its own start costs next to nothing.
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/memory/bind_now.h"
#include "platform/program/program_launcher.h"

int main(int /*argc*/, char** argv, char** envp) {
  char program[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", program,
                                    sizeof program - sizeof pelorin::kLaunchedProgramSuffix);
  if (length <= 0) {
    std::perror("pelorin: /proc/self/exe");
    return 127;
  }
  std::memcpy(program + length, pelorin::kLaunchedProgramSuffix,
              sizeof pelorin::kLaunchedProgramSuffix);
  static char name[] = "pelorin";
  char* no_arguments[] = {name, nullptr};
  pelorin::ExecWithSymbolsBound(program, argv[0] != nullptr ? argv : no_arguments, envp);
  std::fprintf(stderr, "pelorin: cannot start %s: %s\n", program, std::strerror(errno));
  return 127;
}
