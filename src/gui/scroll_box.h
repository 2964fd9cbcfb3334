#pragma once

#include "gui/control.h"

namespace pelorin::gui {

// A container that shows one content control through a viewport, with scroll bars where the
// content is larger than the viewport.
class ScrollBox : public Control {
 public:
  static ScrollBox* Create(Control& parent);
  // Makes `child`, a child control of this box, the scrolled content; its size is the size of
  // the scrolled area.
  void SetContent(Control& child);
  // The viewport, without the scroll bars.
  Size ClientSize() const override;
  Point ScrollPosition() const;
  void SetScrollPosition(Point position);
  // Scrolls by lines, as the arrows of the scroll bars do.
  void ScrollLines(int dx, int dy);

 private:
  explicit ScrollBox(Control& parent);
};

inline ScrollBox* NewScrollBox(Control& parent) { return ScrollBox::Create(parent); }

}  // namespace pelorin::gui
