#include "platform/bind_now.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pelorin {

bool SymbolsBoundAtLoad() {
  const char* value = std::getenv("LD_BIND_NOW");
  return value != nullptr && value[0] != '\0';
}

void EnsureSymbolsBoundAtLoad(char** argv) {
  if (SymbolsBoundAtLoad() || argv == nullptr || argv[0] == nullptr) return;
  if (::setenv("LD_BIND_NOW", "1", 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // The new start failed: running on with lazy binding beats not running.
}

void EnsureSymbolsBoundBeforeStart(char** argv, char** envp) {
  if (argv == nullptr || argv[0] == nullptr || envp == nullptr) return;
  constexpr char kName[] = "LD_BIND_NOW=";
  constexpr size_t kNameLength = sizeof kName - 1;
  // The environment without any LD_BIND_NOW, then LD_BIND_NOW=1, on the stack: nothing is
  // allocated yet.
  constexpr size_t kMaxEntries = 4096;
  char* entries[kMaxEntries];
  static char bind_now[] = "LD_BIND_NOW=1";
  size_t kept = 0;
  for (size_t i = 0; envp[i] != nullptr; ++i) {
    if (std::strncmp(envp[i], kName, kNameLength) == 0) {
      if (envp[i][kNameLength] != '\0') return;  // bound already
      continue;
    }
    if (kept + 2 > kMaxEntries) return;  // main tries the ordinary way
    entries[kept++] = envp[i];
  }
  entries[kept++] = bind_now;
  entries[kept] = nullptr;
  ::execve("/proc/self/exe", argv, entries);
  // The new start failed: main tries again the ordinary way.
}

}  // namespace pelorin
