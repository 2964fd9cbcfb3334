#pragma once

#include <functional>

namespace pelorin::gui {

// True on the thread that runs the GUI application.
bool IsGuiThread();

// Queues `task` to run on the GUI thread after the messages already queued there; callable from
// any thread, returns at once. A task that raises goes to the application's exception handler.
// Tasks still queued when the application ends are dropped.
void RunOnGuiThread(std::function<void()> task);

// Handles the GUI thread's pending messages while the caller waits for something else: every
// message, or only repaints when `paint_only`. Does nothing on other threads. False when the
// application has been told to end meanwhile.
bool PumpPendingMessages(bool paint_only);

}  // namespace pelorin::gui
