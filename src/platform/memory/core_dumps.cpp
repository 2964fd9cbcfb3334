/*
 * Checks the override variable first, then tries both kernel settings, the second even if the
 * first fails, and reports kDisabled only when both succeeded.
 */
#include "platform/memory/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string_view>

namespace pelorin {

CoreDumps DisableCoreDumps() {
  const char* allow = std::getenv("PELORIN_ALLOW_CORE_DUMPS");
  // Exactly "1" counts.
  if (allow != nullptr && std::string_view(allow) == "1") {
    return CoreDumps::kAllowed;
  }
  const rlimit none{0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return limited && undumpable ? CoreDumps::kDisabled : CoreDumps::kFailed;
}

}  // namespace pelorin
