#pragma once

#include "gui/control.h"

namespace pelorin::gui {

class Panel;

// A framed area that scrolls its content sideways: the content panel is as high as the visible
// area and as wide as that area, but never narrower than its minimum width; a horizontal
// scroll bar appears while the content is wider than the area. Children go on Content().
class ScrollBox : public Control {
 public:
  static ScrollBox* Create(Control& parent);
  Panel& Content() const { return *content_; }
  // The narrowest the content gets (0: it follows the visible area's width).
  void SetContentMinWidth(int width);
  // The size of the visible area inside the frame, without a scroll bar that shows.
  Size ViewportSize() const;
  // The content's left edge moved to that offset from the visible area's (0 = at the start).
  void ScrollTo(int x);
  int ScrollPosition() const;

 private:
  explicit ScrollBox(Control& parent);
  Panel* content_ = nullptr;
};

inline ScrollBox* NewScrollBox(Control& parent) { return ScrollBox::Create(parent); }

}  // namespace pelorin::gui
