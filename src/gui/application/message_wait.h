#pragma once

#include <functional>

namespace pelorin::gui {

// A message loop of its own: waits for messages and handles them until `done` answers true
// (asked after each batch) or the application is told to end. Nothing is shown or made modal;
// the caller's windows stay as they are. False when the application ends first.
bool HandleMessagesUntil(const std::function<bool()>& done);

}  // namespace pelorin::gui
