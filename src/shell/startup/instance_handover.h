#pragma once

#include <cstdint>
#include <string>

namespace pelorin {
class InstanceLink;
}

namespace pelorin::shell {

// Hands the command of this run over to the running first instance and returns the result of
// the run: the first instance's reply for the synchronous hand-overs ("add", "sync", the
// mobile-device message and other plain commands, which may wait through its dialogs), -1 for
// a restore and the posted browser commands. `data` is the "add" or "sync" block without its
// terminating NUL.
int32_t HandOverToInstance(const InstanceLink& instance, int32_t command, intptr_t param,
                           const std::string& data);

}  // namespace pelorin::shell
