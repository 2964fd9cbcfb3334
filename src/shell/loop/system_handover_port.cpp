/*
 * Implements the hand-over port with the real system objects: the hook's shared data, a named
 * event and a registered window message. Failures to reach the shared data or the event come back
 * as empty results, which the hand-over takes as a reason to stop.
 */
#include "shell/loop/system_handover_port.h"

#include <cstring>

#include "platform/instance/foreign_window_message.h"
#include "platform/instance/registered_message.h"
#include "platform/shared_objects/named_event.h"
#include "shell/program/integration.h"

namespace pelorin::shell {

namespace {

// The other process finds the event and the message by these names, so both sides must use the
// same spelling.
constexpr const char* kActivateEventName = "Kestrix_ActivateAppEvent";
constexpr const char* kHookActionMessageName = "Kestrix_HookAction";

// Fits a NamedEvent to the ActivationEvent interface and owns it. The pointer must not be null,
// since the methods use it unchecked; Wrap sees to that.
class NamedActivationEvent : public ActivationEvent {
 public:
  explicit NamedActivationEvent(std::unique_ptr<NamedEvent> event) : event_(std::move(event)) {}
  void Set() override { event_->Set(); }
  void Reset() override { event_->Reset(); }
  bool IsSet() override { return event_->IsSet(); }

 private:
  std::unique_ptr<NamedEvent> event_;
};

std::unique_ptr<ActivationEvent> Wrap(std::unique_ptr<NamedEvent> event) {
  if (event == nullptr) return nullptr;
  return std::make_unique<NamedActivationEvent>(std::move(event));
}

}  // namespace

std::optional<uint32_t> SystemHandoverPort::ExchangeActivationCounter() {
  std::unique_ptr<gui::IntegrationServices::HookSharedData> shared =
      Integration().OpenHookSharedData(false);
  if (shared == nullptr) return std::nullopt;
  std::span<uint8_t> bytes = shared->Bytes();
  constexpr size_t at = gui::IntegrationServices::kActivationCounterOffset;
  // The data must hold all four counter bytes, or nothing is read or changed.
  if (at + 4 > bytes.size()) return std::nullopt;
  // Little-endian, as the hook side keeps it.
  uint32_t counter = 0;
  // Bytes 05 01 00 00 give 5 + 256 = 261, and 262 is written back as 06 01 00 00. The caller gets
  // 261, the value before the step. After the highest 32-bit value the counter goes on at 0.
  for (size_t i = 0; i < 4; ++i) counter |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  const uint32_t next = counter + 1;
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(next >> (8 * i));
  return counter;
}

std::unique_ptr<ActivationEvent> SystemHandoverPort::OpenActivateEvent() {
  return Wrap(NamedEvent::Open(kActivateEventName));
}

std::unique_ptr<ActivationEvent> SystemHandoverPort::CreateActivateEvent() {
  try {
    // A manual-reset event stays set until Reset is called, so polling it with IsSet does not use
    // up the signal.
    return Wrap(NamedEvent::Create(kActivateEventName, EventReset::kManual, false));
  } catch (const std::exception&) {
    // An event that cannot be made means no hand-over, as the caller expects of nullptr.
    return nullptr;
  }
}

uint32_t SystemHandoverPort::RegisterHookActionMessage() {
  return RegisteredMessageNumber(kHookActionMessageName);
}

void SystemHandoverPort::PostToWindow(intptr_t window, uint32_t msg, intptr_t wparam,
                                      intptr_t lparam) {
  // A window that is gone takes no message; the hand-over's wait then simply runs out.
  static_cast<void>(PostForeignMessage(ForeignTarget::kWindow, static_cast<uint32_t>(window),
                                       {.message = msg, .wparam = wparam, .lparam = lparam}));
}

}  // namespace pelorin::shell
