/*
 * Builds the registered hook message and posts it to another process, by window or by thread.
 */
#include "integration/hooks/hook_action_message.h"

#include "platform/instance/foreign_window_message.h"
#include "platform/instance/registered_message.h"

namespace pelorin::hooks {

uint32_t HookActionMessage() { return RegisteredMessageNumber(kHookActionMessageName); }

bool PostHookAction(uint32_t window, uint32_t thread_id, HookAction action, int64_t lparam) {
  const ForeignMessage message{HookActionMessage(), static_cast<int64_t>(action), lparam};
  // A non-zero window decides the target, and thread_id is then ignored.
  if (window != 0) return PostForeignMessage(ForeignTarget::kWindow, window, message);
  return PostForeignMessage(ForeignTarget::kThread, thread_id, message);
}

}  // namespace pelorin::hooks
