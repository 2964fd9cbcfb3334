#pragma once

#include <cstdint>

#include "integration/hooks/hook_contract.h"

namespace pelorin::hooks {

// The number of the registered message "Kestrix_HookAction" (RegisteredMessageNumber: the same
// in every process of this system).
uint32_t HookActionMessage();

// Posts "Kestrix_HookAction" with the action and lParam to a browser window of another process,
// or to its thread when `window` is 0 (foreign_window_message.h). False when the target is gone.
[[nodiscard]] bool PostHookAction(uint32_t window, uint32_t thread_id, HookAction action,
                                  int64_t lparam);

}  // namespace pelorin::hooks
