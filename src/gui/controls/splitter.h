#pragma once

#include <functional>

#include "gui/controls/control.h"

namespace pelorin::gui {

// A bar between two aligned neighbours that the user drags to share the space between them. It
// is aligned like the control it resizes (left or right: it changes a width; top or bottom: a
// height): that control is the visible sibling with the same alignment made before it. Dragging
// keeps at least `min_before` pixels for that control and `min_after` for what lies beyond the
// splitter.
class Splitter : public Control {
 public:
  static Splitter* Create(Control& parent, Align align, int thickness);
  void SetMinSizes(int min_before, int min_after);
  int MinBefore() const { return min_before_; }
  int MinAfter() const { return min_after_; }
  // The control the splitter resizes, or nullptr.
  Control* Neighbour() const;
  // Moves the splitter by `delta` pixels along its axis (to the right or down for positive
  // values), within the limits; returns how far it moved.
  int Drag(int delta);
  std::function<void(Splitter&)> OnMoved;

 private:
  Splitter(Control& parent, Align align, int thickness);
  int min_before_ = 0;
  int min_after_ = 0;
};

inline Splitter* NewSplitter(Control& parent, Align align, int thickness) {
  return Splitter::Create(parent, align, thickness);
}

}  // namespace pelorin::gui
