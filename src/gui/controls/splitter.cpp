/*
 * Lets the user resize an aligned control by dragging a bar beside it. The widget turns mouse
 * movement into a distance along one axis and passes it to Drag, which finds the neighbour, limits
 * the change by the minimum sizes and the room left, and resizes it. Drag answers with the
 * distance it accepted, and the widget moves its reference point by just that much.
 */
#include "gui/controls/splitter.h"

#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {

bool Horizontal(Align align) { return align == Align::kLeft || align == Align::kRight; }

class SplitterWidget : public QWidget {
 public:
  SplitterWidget(QWidget* parent, Align align) : QWidget(parent), horizontal_(Horizontal(align)) {
    setCursor(horizontal_ ? Qt::SplitHCursor : Qt::SplitVCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  void SetSplitter(Splitter* splitter) { splitter_ = splitter; }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      dragging_ = true;
      last_ = Coordinate(e);
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (dragging_ && splitter_ != nullptr) {
      const int now = Coordinate(e);
      // Advancing only by the accepted distance keeps bar and pointer together: if the pointer
      // goes 30 and 10 is accepted, the other 20 stay owed, and the bar does not turn back until
      // the pointer has come back over them.
      detail::Guarded([&] { last_ += splitter_->Drag(now - last_); });
    }
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

 private:
  int Coordinate(const QMouseEvent* e) const {
    // Global, because the bar itself moves during the drag and would shift local coordinates under
    // the pointer.
    const QPoint p = e->globalPosition().toPoint();
    return horizontal_ ? p.x() : p.y();
  }
  Splitter* splitter_ = nullptr;
  bool horizontal_;
  bool dragging_ = false;
  int last_ = 0;
};

}  // namespace

Splitter* Splitter::Create(Control& parent, Align align, int thickness) {
  return Adopt(parent, std::unique_ptr<Splitter>(new Splitter(parent, align, thickness)));
}

Splitter::Splitter(Control& parent, Align align, int thickness)
    : Control(ControlKind::kSplitter, &parent, new SplitterWidget(parent.Native(), align)) {
  static_cast<SplitterWidget*>(Native())->SetSplitter(this);
  if (Horizontal(align)) {
    SetWidth(thickness);
  } else {
    SetHeight(thickness);
  }
  SetAlign(align);
}

void Splitter::SetMinSizes(int min_before, int min_after) {
  min_before_ = min_before;
  min_after_ = min_after;
}

// The last visible child with the same alignment that comes before the splitter in the parent's
// child order, so the order of creation matters. Null when there is none, and then Drag does
// nothing.
Control* Splitter::Neighbour() const {
  Control* parent = Parent();
  Control* found = nullptr;
  for (size_t i = 0; i < parent->ChildCount(); ++i) {
    Control* child = parent->Child(i);
    if (child == this) {
      break;
    }
    if (child->GetAlign() == GetAlign() && child->Visible()) {
      found = child;
    }
  }
  return found;
}

int Splitter::Drag(int delta) {
  Control* neighbour = Neighbour();
  if (neighbour == nullptr || delta == 0) {
    return 0;
  }
  const Align align = GetAlign();
  const bool horizontal = Horizontal(align);
  // Growth of the neighbour: it lies before the splitter for left and top, after it for right
  // and bottom, so moving towards it shrinks it.
  const int sign = (align == Align::kLeft || align == Align::kTop) ? 1 : -1;
  const Rect mine = Bounds();
  const Size client = Parent()->ClientSize();
  const int size = horizontal ? neighbour->Width() : neighbour->Height();
  // The room beyond the splitter, on the side away from the neighbour.
  int beyond = 0;
  switch (align) {
    case Align::kLeft:
      beyond = client.width - mine.right;
      break;
    case Align::kRight:
      beyond = mine.left;
      break;
    case Align::kTop:
      beyond = client.height - mine.bottom;
      break;
    default:
      beyond = mine.top;
      break;
  }
  int growth = sign * delta;
  // For a right-aligned neighbour 200 wide with min_before_ 180, a delta of 30 asks for a growth
  // of -30, is limited to -20 and returns 20. The room beyond is applied last, so it wins when
  // both limits cannot be met.
  growth = std::max(growth, min_before_ - size);
  growth = std::min(growth, beyond - min_after_);
  if (growth == 0 || size + growth < 0) {
    return 0;
  }
  if (horizontal) {
    neighbour->SetWidth(size + growth);
  } else {
    neighbour->SetHeight(size + growth);
  }
  if (OnMoved) {
    OnMoved(*this);
  }
  // The sign turns growth back into the pointer's direction, as the caller adds it to a
  // coordinate.
  return sign * growth;
}

}  // namespace pelorin::gui
