#pragma once

// Shared by the layer's own sources only (drag sources): the start of a drag with the mouse.
// Nothing outside src/gui includes this header.

#include <QEvent>
#include <QPoint>

namespace pelorin::gui::detail {

// Follows a control's mouse for the start of a drag: a left press, then a move with the left
// button held beyond the desktop's drag distance.
class DragStartGesture {
 public:
  enum class Step {
    kNone,            // nothing of a drag (or not a mouse event)
    kWithinDistance,  // a move with the button held that has not gone far enough yet
    kBegin,           // the move that starts a drag; the gesture is over
  };
  Step Feed(const QEvent& event);
  // Where the left button went down, in the coordinates of the watched widget.
  QPoint PressPoint() const { return press_; }

 private:
  bool armed_ = false;
  QPoint press_;
};

}  // namespace pelorin::gui::detail
