#pragma once

#include <functional>

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Control;

// What the pointer shows while items are dragged: the drop is refused there, or the items would
// be moved or copied.
enum class DragFeedback { kRefused, kMove, kCopy };

// A drag of the program's own items (tree nodes, list rows) with the mouse, the way a tree or
// list keeps the mouse while the button is held. It begins with a left press on an item and a
// move beyond the desktop's drag distance; from then on the control keeps every mouse move and
// the release, wherever the pointer is, and the items under the pointer stay as they were.
struct ItemDragHandlers {
  // The move that may begin a drag, with the client point of the press: true begins it; false
  // leaves the mouse to the control.
  std::function<bool(Point press_point)> OnBegin;
  // While dragging: every mouse move and every press or release of a key other than Escape, with
  // the pointer's screen position. The result sets the pointer's shape. Setting `stop` ends the
  // drag at once without a drop.
  std::function<DragFeedback(Point screen_point, bool& stop)> OnDragOver;
  // The button was released while dragging: the drag is over.
  std::function<void()> OnDrop;
  // Escape while dragging: the drag is over without a drop.
  std::function<void()> OnCancel;
};

// Makes the control a source of item drags; replaces earlier handlers.
void SetItemDragSource(Control& control, ItemDragHandlers handlers);
// True while an item drag runs.
bool ItemDragRunning();

}  // namespace pelorin::gui
