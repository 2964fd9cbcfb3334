#pragma once

#include <string>

namespace pelorin {

// The user's private runtime folder: $XDG_RUNTIME_DIR/pelorin, else /tmp/pelorin-<uid>. The
// program instance's socket, the window-message inboxes and the named shared objects (mappings,
// mutexes, events) live there, so that only the user can make names in it. Created with mode
// 0700 when missing; throws when it is not a folder of this user that only the user can enter
// (a folder someone else made in /tmp is never used).
std::string UserRuntimeFolder();

}  // namespace pelorin
