#pragma once

namespace pelorin::gui {

// Whether the code runs in the program's outermost message loop: no modal run is active and no
// event handler is running further up the stack. Qt runs nested loops inside handlers (a dialog,
// a message box, a popup menu, a drag, a file dialog), and each one goes idle like the outer
// loop does; work that must happen once per idle pass of the program, not once per nested
// loop, checks this.
bool InOutermostLoop();

namespace detail {
// The number of events being delivered right now (each handler that runs a nested loop keeps
// its own delivery open); kept by the application object.
int EventDeliveryDepth();
}  // namespace detail

}  // namespace pelorin::gui
