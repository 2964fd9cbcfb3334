/*
 * Passes the foreground between the program and a hooked browser process by means of a shared
 * counter, a named event and a posted message, all reached through the current HandoverPort. The
 * counter's old value picks the side that waits: at 0 the program sets the event and waits for its
 * reset, otherwise it posts a request and waits for the event to be set.
 */
#include "shell/loop/foreground_handover.h"

#include "gui/application/application.h"
#include "gui/dialogs/message_box.h"
#include "platform/text_time/clock.h"
#include "shell/mainwindow/applet.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

// Borrowed, not owned: whoever sets the port must keep it alive until it is replaced.
HandoverPort* current_port = nullptr;

constexpr uint32_t kMaxWaitMs = 3000;
constexpr uint32_t kPollMs = 10;

}  // namespace

HandoverPort* CurrentHandoverPort() { return current_port; }

void SetHandoverPort(HandoverPort* port) { current_port = port; }

uint32_t GetHookActionMessage() {
  if (ShellRunState().HookActionMessage == 0) {
    const uint32_t number = current_port != nullptr ? current_port->RegisterHookActionMessage() : 0;
    if (number == 0) {
      MsgBox("Cannot register the window message \"Kestrix_HookAction\".", MB_ICONHAND);
      return 0;
    }
    ShellRunState().HookActionMessage = number;
  }
  return ShellRunState().HookActionMessage;
}

void PumpWhileWaiting(EventWait wait, ActivationEvent& event) {
  const uint32_t start = GetTickCount();
  gui::Application* app = gui::Application::Current();
  // The loop runs while the event is set for kUntilReset, and while it is not set for kUntilSet.
  while (event.IsSet() == (wait == EventWait::kUntilReset)) {
    if (app != nullptr) {
      app->ProcessMessages();
    }
    // Running out of time looks the same to the caller as the awaited change.
    if (TickElapsed(GetTickCount(), start, kMaxWaitMs + 1)) {
      break;
    }
    Sleep(kPollMs);
  }
}

void ActivateAppHandshake(intptr_t window) {
  if (window != 0 && Applet() != nullptr) {
    Applet()->SetVisible(true);
  }
  HandoverPort* port = current_port;
  if (port == nullptr) {
    return;
  }
  const std::optional<uint32_t> counter = port->ExchangeActivationCounter();
  if (!counter) {
    return;
  }
  // The exchange has already stored 1 when it returns 0, so the next call takes the other branch
  // unless the counter is put back.
  if (*counter == 0) {
    // The hook side waits on the event: setting it lets it go, and it resets it when done.
    std::unique_ptr<ActivationEvent> event = port->OpenActivateEvent();
    if (event == nullptr) {
      return;
    }
    event->Set();
    PumpWhileWaiting(EventWait::kUntilReset, *event);
    event.reset();
    Sleep(kPollMs);
    return;
  }
  // GetHookActionMessage also stores the number, which the post below reads straight from the run
  // state.
  if (ShellRunState().HookTargetWindow == 0 || GetHookActionMessage() == 0) {
    return;
  }
  std::unique_ptr<ActivationEvent> event = port->CreateActivateEvent();
  if (event == nullptr) {
    return;
  }
  // The reset must come before the post: an event still set would end the wait at once, and a
  // later reset could wipe out the answer.
  event->Reset();
  port->PostToWindow(ShellRunState().HookTargetWindow, ShellRunState().HookActionMessage,
                     HA_ACTIVATE, window);
  PumpWhileWaiting(EventWait::kUntilSet, *event);
}

}  // namespace pelorin::shell
