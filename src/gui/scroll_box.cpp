/*
 * Wraps a QScrollArea around a content panel that scrolls horizontally only. The panel follows the
 * viewport's size until its minimum width exceeds it, and that excess is the scrolling range.
 */
#include "gui/scroll_box.h"

#include <QScrollArea>
#include <QScrollBar>

#include "gui/panel.h"
#include "gui/qt_internal.h"

namespace pelorin::gui {

ScrollBox* ScrollBox::Create(Control& parent) {
  ScrollBox* box = Adopt(parent, std::unique_ptr<ScrollBox>(new ScrollBox(parent)));
  // The panel can only be made once the box exists as its parent, hence here and not in the
  // constructor.
  box->content_ = NewPanel(*box);
  auto* area = static_cast<QScrollArea*>(box->Native());
  area->setWidget(box->content_->Native());
  return box;
}

ScrollBox::ScrollBox(Control& parent)
    : Control(ControlKind::kPanel, &parent, new QScrollArea(parent.Native())) {
  auto* area = static_cast<QScrollArea*>(Native());
  area->setFocusPolicy(Qt::NoFocus);
  area->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  area->setWidgetResizable(true);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->resize(185, 105);
}

// With a viewport 185 wide, a minimum of 300 leaves positions 0 to 115.
void ScrollBox::SetContentMinWidth(int width) { content_->Native()->setMinimumWidth(width); }

Size ScrollBox::ViewportSize() const {
  const QSize size = static_cast<QScrollArea*>(Native())->viewport()->size();
  return Size{size.width(), size.height()};
}

void ScrollBox::ScrollTo(int x) {
  // Qt limits the value to the scroll bar's range, so a position past the end stops there.
  static_cast<QScrollArea*>(Native())->horizontalScrollBar()->setValue(x);
}

int ScrollBox::ScrollPosition() const {
  return static_cast<QScrollArea*>(Native())->horizontalScrollBar()->value();
}

}  // namespace pelorin::gui
