#pragma once

#include <functional>

namespace pelorin {

// How the action-log client reaches the thread that owns the user interface, without knowing the
// GUI toolkit. The GUI layer implements it over its own window messages and hands it to the
// client (TngMultiIO::SetOwnerThreadLink); a client without one posts nothing and does not pump.
class OwnerThreadLink {
 public:
  virtual ~OwnerThreadLink() = default;

  // Queues `task` to run later on the owner thread, after the messages already queued there.
  // Called from the client's listener thread; must neither block nor run the task at once.
  // The client uses it to hand errors that arrive while no call waits to the owner thread.
  virtual void Post(std::function<void()> task) = 0;

  // Handles the owner thread's pending messages (only repaints when `paint_only`) while the
  // calling thread waits for a reply, so the interface stays drawn. Called from whichever thread
  // waits, about every 50 ms; an implementation does nothing on threads other than its own.
  // Returns false when the application's quit request was taken; the implementation leaves it
  // pending for the application's own loop, and the waiting call gives up.
  virtual bool PumpMessages(bool paint_only) = 0;
};

}  // namespace pelorin
