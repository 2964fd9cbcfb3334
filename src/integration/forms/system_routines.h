#pragma once

#include <string>
#include <vector>

#include "platform/system/process_list.h"

namespace pelorin {

// The system's message for the calling thread's last error (errno).
std::string LastErrorText();

// Replaces `list` with one entry per running process: the executable's file name (without the
// folder) and the process id. Throws SystemError when the processes cannot be listed.
void GetProcessList(std::vector<ProcessEntry>& list);

// The modifier keys held now as hot-key bits: ModifierKeyMask in editors/options/hot_key.h.

}  // namespace pelorin
