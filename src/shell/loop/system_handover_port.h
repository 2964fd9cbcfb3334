#pragma once

#include "shell/loop/foreground_handover.h"

namespace pelorin::shell {

// The hand-over's objects as the program meets them here: the activation counter in the hook's
// shared data (through the integration services, nothing when the hook side made none), the
// per-user named event "Kestrix_ActivateAppEvent", the registered message "Kestrix_HookAction"
// and posts to the browser window's inbox.
class SystemHandoverPort : public HandoverPort {
 public:
  std::optional<uint32_t> ExchangeActivationCounter() override;
  std::unique_ptr<ActivationEvent> OpenActivateEvent() override;
  std::unique_ptr<ActivationEvent> CreateActivateEvent() override;
  uint32_t RegisterHookActionMessage() override;
  void PostToWindow(intptr_t window, uint32_t msg, intptr_t wparam, intptr_t lparam) override;
};

// Makes `port` the current hand-over port for its lifetime and puts the earlier one back.
class HandoverPortScope {
 public:
  explicit HandoverPortScope(HandoverPort* port) : previous_(CurrentHandoverPort()) {
    SetHandoverPort(port);
  }
  ~HandoverPortScope() { SetHandoverPort(previous_); }
  HandoverPortScope(const HandoverPortScope&) = delete;
  HandoverPortScope& operator=(const HandoverPortScope&) = delete;

 private:
  HandoverPort* previous_;
};

}  // namespace pelorin::shell
