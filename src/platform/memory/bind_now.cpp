#include "platform/memory/bind_now.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pelorin {

namespace {

constexpr char kName[] = "LD_BIND_NOW=";
constexpr size_t kNameLength = sizeof kName - 1;

// Whether an environment asks the dynamic linker to bind every symbol at load.
bool AsksBindNow(char** envp) {
  for (size_t i = 0; envp[i] != nullptr; ++i) {
    if (std::strncmp(envp[i], kName, kNameLength) == 0 && envp[i][kNameLength] != '\0') {
      return true;
    }
  }
  return false;
}

}  // namespace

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

void ExecWithSymbolsBound(const char* program, char** argv, char** envp) {
  if (program == nullptr || argv == nullptr || argv[0] == nullptr || envp == nullptr) return;
  if (AsksBindNow(envp)) {
    ::execve(program, argv, envp);
    return;
  }
  // The environment without any (empty) LD_BIND_NOW, then LD_BIND_NOW=1, on the stack: nothing
  // is allocated.
  constexpr size_t kMaxEntries = 4096;
  char* entries[kMaxEntries];
  static char bind_now[] = "LD_BIND_NOW=1";
  size_t kept = 0;
  for (size_t i = 0; envp[i] != nullptr; ++i) {
    if (std::strncmp(envp[i], kName, kNameLength) == 0) continue;
    if (kept + 2 > kMaxEntries) {
      errno = E2BIG;
      return;
    }
    entries[kept++] = envp[i];
  }
  entries[kept++] = bind_now;
  entries[kept] = nullptr;
  ::execve(program, argv, entries);
}

void EnsureSymbolsBoundBeforeStart(char** argv, char** envp) {
  if (envp == nullptr || AsksBindNow(envp)) return;
  ExecWithSymbolsBound("/proc/self/exe", argv, envp);
  // The new start failed: main tries again the ordinary way.
}

}  // namespace pelorin
