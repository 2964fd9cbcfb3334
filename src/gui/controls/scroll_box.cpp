/*
 * Wraps a QScrollArea whose viewport serves as the control's client area. A plain box scrolls a
 * child handed to SetContent at that child's own size, while a sideways box makes its own panel
 * and lets the area stretch it. A filter on the viewport starts a new layout when its size
 * changes, and scroll positions are read from and written to the scroll bars directly.
 */
#include "gui/controls/scroll_box.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <stdexcept>

#include "gui/application/qt_internal.h"
#include "gui/controls/panel.h"

namespace pelorin::gui {

namespace {

// The box's client area is its viewport, which the area resizes after its own resize (and when
// scroll bars come or go): the box lays out again then, so OnResize sees the new client size.
class ViewportWatch : public QObject {
 public:
  ViewportWatch(ScrollBox& box, QObject* parent) : QObject(parent), box_(box) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) detail::Guarded([this] { box_.Relayout(); });
    return QObject::eventFilter(watched, event);
  }

 private:
  ScrollBox& box_;
};

}  // namespace

ScrollBox* ScrollBox::Create(Control& parent) {
  return Adopt(parent, std::unique_ptr<ScrollBox>(new ScrollBox(parent)));
}

ScrollBox::ScrollBox(Control& parent)
    : Control(ControlKind::kPanel, &parent, new QScrollArea(parent.Native())) {
  auto* area = static_cast<QScrollArea*>(Native());
  // The content keeps its own size, so scroll bars appear once it outgrows the viewport.
  area->setWidgetResizable(false);
  area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  area->setFrameShape(QFrame::NoFrame);
  area->setBackgroundRole(QPalette::Dark);
  area->setFocusPolicy(Qt::NoFocus);
  area->resize(185, 41);
  // The area is the watch's parent and deletes it; the watch holds only a reference to the box.
  area->viewport()->installEventFilter(new ViewportWatch(*this, area));
}

ScrollBox* ScrollBox::CreateSideways(Control& parent) {
  ScrollBox* box = Create(parent);
  auto* area = static_cast<QScrollArea*>(box->Native());
  area->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  area->setBackgroundRole(QPalette::Window);
  // Overrides the constructor's setting: the panel now fills the viewport but is not squeezed
  // below its minimum width. With a minimum of 300 in a viewport 185 wide, it stays 300 wide and
  // scrolls.
  area->setWidgetResizable(true);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->resize(185, 105);
  box->content_ = NewPanel(*box);
  box->SetContent(*box->content_);
  return box;
}

// Only CreateSideways sets content_; a box from Create throws here even after SetContent, and so
// does SetContentMinWidth on it.
Panel& ScrollBox::Content() const {
  if (content_ == nullptr) throw std::logic_error("a scroll box without a content panel");
  return *content_;
}

void ScrollBox::SetContentMinWidth(int width) { Content().Native()->setMinimumWidth(width); }

void ScrollBox::SetContent(Control& child) {
  auto* area = static_cast<QScrollArea*>(Native());
  // The content's wrapper deletes its widget first, so the area never deletes it twice.
  area->setWidget(child.Native());
}

Size ScrollBox::ClientSize() const {
  const QWidget* viewport = static_cast<QScrollArea*>(Native())->viewport();
  return Size{viewport->width(), viewport->height()};
}

Point ScrollBox::ScrollPosition() const {
  const auto* area = static_cast<QScrollArea*>(Native());
  return Point{area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
}

void ScrollBox::SetScrollPosition(Point position) {
  auto* area = static_cast<QScrollArea*>(Native());
  area->horizontalScrollBar()->setValue(position.x);
  area->verticalScrollBar()->setValue(position.y);
}

// Negative counts scroll left or up. The scroll bars limit the result: from 10 with a step of 20,
// dx = -1 asks for -10 and ends at 0.
void ScrollBox::ScrollLines(int dx, int dy) {
  auto* area = static_cast<QScrollArea*>(Native());
  QScrollBar* h = area->horizontalScrollBar();
  QScrollBar* v = area->verticalScrollBar();
  h->setValue(h->value() + dx * h->singleStep());
  v->setValue(v->value() + dy * v->singleStep());
}

}  // namespace pelorin::gui
