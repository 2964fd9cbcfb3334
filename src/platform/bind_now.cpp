#include "platform/bind_now.h"

#include <unistd.h>

#include <cstdlib>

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

}  // namespace pelorin
