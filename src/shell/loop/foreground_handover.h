#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace pelorin::shell {

// The named event "Kestrix_ActivateAppEvent" that the program and a hooked browser process use to
// pass the foreground between them.
class ActivationEvent {
 public:
  virtual ~ActivationEvent() = default;
  virtual void Set() = 0;
  virtual void Reset() = 0;
  virtual bool IsSet() = 0;
};

// The objects of the browser-side hook that the hand-over uses. The integration code supplies
// them; without them (nullptr) there is no hooked browser and the hand-over does nothing.
class HandoverPort {
 public:
  virtual ~HandoverPort() = default;
  // Reads the activation counter of the hook's shared memory and stores it incremented by one;
  // nothing when the shared memory does not exist.
  virtual std::optional<uint32_t> ExchangeActivationCounter() = 0;
  // The existing event (nullptr when there is none), or a new manual-reset one, not set, that
  // low-integrity browser processes may open (nullptr when it cannot be made).
  virtual std::unique_ptr<ActivationEvent> OpenActivateEvent() = 0;
  virtual std::unique_ptr<ActivationEvent> CreateActivateEvent() = 0;
  // The number of the registered message "Kestrix_HookAction" (0 when it cannot be had).
  virtual uint32_t RegisterHookActionMessage() = 0;
  // Posts a message to a window of the browser process.
  virtual void PostToWindow(intptr_t window, uint32_t msg, intptr_t wparam, intptr_t lparam) = 0;
};

// The port of the run (nullptr: none). The program's start sets it for the run (RunApp) and the
// loop's hand-over reads it, on the GUI thread: no other thread may touch it.
HandoverPort* CurrentHandoverPort();
void SetHandoverPort(HandoverPort* port);

// The message number of "Kestrix_HookAction": registered on the first call that succeeds and
// kept for the run; 0 (after the error box) when registration fails, and the next call tries
// again.
uint32_t GetHookActionMessage();

// wParam of Kestrix_HookAction that asks the hook side to take the foreground.
inline constexpr intptr_t HA_ACTIVATE = 6;

// What PumpWhileWaiting waits for.
enum class EventWait {
  kUntilReset,  // pump while the event stays set
  kUntilSet,    // pump while the event is not set
};

// Handles the program's messages while the event keeps its state, every 10 ms, for at most
// 3000 ms. Handlers of the program may run inside it.
void PumpWhileWaiting(EventWait wait, ActivationEvent& event);

// Hands the foreground over to (or takes it from) the hooked browser process. With a window
// (the first instance's, from a second instance) the application window is made visible first.
void ActivateAppHandshake(intptr_t window);

}  // namespace pelorin::shell
