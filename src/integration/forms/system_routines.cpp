/*
 * Thin wrappers over the platform layer; LastErrorText reads errno when called, so call it right
 * after the failure.
 */
#include "integration/forms/system_routines.h"

#include <errno.h>

#include "platform/system/system_error.h"

namespace pelorin {

std::string LastErrorText() { return SystemErrorText(errno); }

void GetProcessList(std::vector<ProcessEntry>& list) {
  list.clear();
  list = ListProcesses();
}

}  // namespace pelorin
