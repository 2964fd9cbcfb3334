#pragma once

#include "gui/controls/control.h"

namespace pelorin::gui {

class Panel;

// A container that shows one content control through a viewport, with scroll bars where the
// content is larger than the viewport.
class ScrollBox : public Control {
 public:
  static ScrollBox* Create(Control& parent);
  // A box in a sunken frame that scrolls sideways only: its content panel, made with it, is as
  // high as the viewport and as wide, but never narrower than SetContentMinWidth. Children go
  // on Content().
  static ScrollBox* CreateSideways(Control& parent);
  // Makes `child`, a child control of this box, the scrolled content; its size is the size of
  // the scrolled area.
  void SetContent(Control& child);
  // The content panel of a sideways box.
  Panel& Content() const;
  // The narrowest the content panel of a sideways box gets (0: it follows the viewport).
  void SetContentMinWidth(int width);
  // The viewport, without the scroll bars.
  Size ClientSize() const override;
  Point ScrollPosition() const;
  void SetScrollPosition(Point position);
  // Scrolls by lines, as the arrows of the scroll bars do.
  void ScrollLines(int dx, int dy);

 private:
  explicit ScrollBox(Control& parent);
  Panel* content_ = nullptr;
};

inline ScrollBox* NewScrollBox(Control& parent) { return ScrollBox::Create(parent); }
inline ScrollBox* NewSidewaysScrollBox(Control& parent) {
  return ScrollBox::CreateSideways(parent);
}

}  // namespace pelorin::gui
